#pragma once

#include <QAbstractButton>

namespace lirva {

/// The window's one switch, on the Settings page and in the music service
/// cards alike: the title at the leading edge and a sliding knob after it.
/// A click does not move the knob: it emits `valueRequested` with the
/// opposite value, and the owner shows whatever the model holds afterwards
/// through `setOn`.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSwitch(const QString& title, const QString& identifier, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on);

    /// A hidden title is neither drawn nor measured: the switch is its knob
    /// alone, and the title still names it for assistive technology.
    bool isTitleHidden() const { return m_titleHidden; }
    void setTitleHidden(bool hidden);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void valueRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    bool showsTitle() const { return !m_titleHidden && !text().isEmpty(); }

    bool m_titleHidden = false;
    static constexpr int trackWidth = 34;
    static constexpr int trackHeight = 20;
    static constexpr int spacing = 10;
};

}  // namespace lirva
