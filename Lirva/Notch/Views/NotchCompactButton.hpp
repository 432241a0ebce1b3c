#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace lirva {

class AppController;

/// A plain button over the whole of a compact notch form or of one wing: it
/// draws nothing itself, so what it holds (laid out in it, and passing every
/// click to it) is its label, and a click anywhere in its rectangle counts.
/// Its accessibility value is the `accessibilityValue` property.
class NotchCompactButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchCompactButton(QWidget* parent = nullptr);

    /// Adds `label` as part of the button's face: it no longer takes clicks.
    static void makeFace(QWidget* label);

    /// From now on a click expands the notch to its default tab and gives
    /// the panel the keyboard, as long as `appController` lives.
    void expandNotchOnClick(AppController& appController);
    /// The row of a compact strip: its items `spacing` apart, 14 points in
    /// from either end, centred in the strip's height.
    QHBoxLayout* makeStripRow(int spacing);

    QString accessibilityValue() const;
    void setAccessibilityValue(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lirva
