#pragma once

#include <QAbstractButton>

namespace lirva {

/// The switch of the Settings page: the title at the leading edge and a
/// sliding knob after it. A click does not move the knob: it emits
/// `valueRequested` with the opposite value, and the owner shows whatever
/// the model holds afterwards through `setOn`.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSwitch(const QString& title, const QString& identifier, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void valueRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    static constexpr int trackWidth = 34;
    static constexpr int trackHeight = 20;
    static constexpr int spacing = 10;
};

}  // namespace lirva
