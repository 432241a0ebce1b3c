#pragma once

#include <QAbstractButton>

namespace lirva {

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

    QString accessibilityValue() const;
    void setAccessibilityValue(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lirva
