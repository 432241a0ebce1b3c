#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace lirva {

/// The font of the compact wings' labels: the caption style, semibold. The
/// labels draw their digits in cells of one width, so that a running clock
/// keeps its width.
QFont compactWingFont();

/// The width a compact wing needs for `text`: the label's width rounded up to
/// a whole point, plus 6 and 10 of padding.
qreal compactWingTextWidth(const QString& text);

/// The one-line text of a compact wing beside the camera notch, with 10
/// points of padding on its leading edge and 6 on its trailing edge. When the
/// wing is too narrow the text shrinks, down to 0.85 of its size; only what
/// still does not fit then is cut off with an ellipsis.
class CompactWingText : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal leadingPadding = 10;
    static constexpr qreal trailingPadding = 6;
    static constexpr qreal minimumScale = 0.85;

    explicit CompactWingText(QWidget* parent = nullptr);

    /// The factor a text `textWidth` wide is drawn at in `availableWidth`.
    static qreal fittingScale(qreal textWidth, qreal availableWidth);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    /// Where the text sits between the paddings: trailing (beside the notch)
    /// by default.
    void setAlignment(Qt::Alignment alignment);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    /// The factor the text is drawn at in the current width.
    qreal scale() const;
    /// What a paint now would write: the text, or as much as fits with an
    /// ellipsis once even the smallest size is too wide.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal availableWidth() const;

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignRight;
    QColor m_color = Qt::white;
};

}  // namespace lirva
