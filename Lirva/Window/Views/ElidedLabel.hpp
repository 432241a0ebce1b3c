#pragma once

#include <QLabel>

#include <array>
#include <utility>

namespace lirva {

/// A plain-text label that wraps onto at most `maximumLines` lines and ends
/// the last one with an ellipsis when the text does not fit. `text()` is the
/// whole text; only its first `measuredLength` characters are measured and
/// drawn, so a label of a text of many megabytes costs what one of a few
/// lines does (a longer text always ends in an ellipsis).
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = QString(), int maximumLines = 1, QWidget* parent = nullptr);

    /// More than a few lines of any width hold.
    static constexpr qsizetype measuredLength = 4096;
    /// The start of `text` that a label measures and draws: all of it up to
    /// `length` characters, else that many (never half of a surrogate pair)
    /// followed by an ellipsis. Also fit for other short forms of a user's
    /// text, such as accessibility names.
    static QString leadingText(const QString& text, qsizetype length = measuredLength);

    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maximumLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The lines shown at `width`, the last one elided when needed.
    QStringList visibleLines(int width) const;

    int m_maximumLines;
    /// The last answers of `heightForWidth` (width, height), newest first,
    /// for the text they were measured with; a font or line limit change
    /// drops them. A layout asks again and again for the same few widths.
    mutable std::array<std::pair<int, int>, 3> m_measured{};
    mutable int m_measuredCount = 0;
    mutable QString m_measuredText;  // its leadingText
};

}  // namespace lirva
