#pragma once

#include <QGlyphRun>
#include <QLabel>
#include <QList>

namespace lirva {

/// A label whose digits each take the same width, so a running countdown
/// keeps its place; the dashes of a placeholder ("--:--") take a digit's
/// width too, and every sign is drawn in the form it has between digits.
/// The text is what `text()` returns.
class TabularDigitsLabel : public QLabel {
    Q_OBJECT

public:
    explicit TabularDigitsLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static bool takesDigitCell(QChar character);
    qreal advance(QChar character) const;
    QList<QGlyphRun> glyphsBetweenDigits(QChar character) const;
};

}  // namespace lirva
