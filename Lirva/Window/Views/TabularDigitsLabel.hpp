#pragma once

#include <QFont>
#include <QLabel>
#include <QPointF>
#include <QString>

class QPainter;

namespace lirva {

/// Text with every digit in a cell of one width (the widest digit's), so a
/// running clock keeps its width and its signs keep their places; the dashes
/// of a placeholder ("--:--") take a digit's cell too, and every sign is
/// drawn in the form it has between digits (the colon raised to the digits'
/// middle, say). Any font works; the title font has no monospaced digits of
/// its own that Qt could switch on.
namespace tabularDigits {

/// The width `text` takes in `font`.
qreal width(const QFont& font, const QString& text);
/// The height of one line of `font`: its ascent and descent.
qreal lineHeight(const QFont& font);
/// Draws `text` in the painter's pen with the top of its line at `topLeft`.
void draw(QPainter& painter, const QFont& font, const QPointF& topLeft, const QString& text);
/// `text`, or as much of its start as fits in `available` followed by an
/// ellipsis; empty when not even the ellipsis fits.
QString elided(const QFont& font, const QString& text, qreal available);
/// Where character `index` of `text` starts, from the text's left edge.
qreal offset(const QFont& font, const QString& text, int index);

}  // namespace tabularDigits

/// A label drawn with `tabularDigits`: its text is what `text()` returns. A
/// selectable label shows its selection over the same cells.
class TabularDigitsLabel : public QLabel {
    Q_OBJECT

public:
    explicit TabularDigitsLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lirva
