#pragma once

#include <QCheckBox>

namespace lirva {

/// A check box in the look of the window's switches: a rounded box filled
/// with the accent and a white check while on, an outline that shows on the
/// light and the dark window while off, then the title. A click, the space
/// key and an accessibility action all toggle it the same way.
class SettingsCheckBox : public QCheckBox {
    Q_OBJECT

public:
    SettingsCheckBox(const QString& title, const QString& identifier, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// The outline of an unchecked box, at least 3:1 against the window.
    static QColor outlineColor(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    static constexpr int boxSide = 16;
    static constexpr int spacing = 8;
};

}  // namespace lirva
