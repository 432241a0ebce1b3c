#pragma once

#include <QLabel>

#include <array>
#include <utility>

namespace lirva {

/// A plain-text label that wraps onto at most `maximumLines` lines and ends
/// the last one with an ellipsis when the text does not fit. `text()` is the
/// whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = QString(), int maximumLines = 1, QWidget* parent = nullptr);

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
    mutable QString m_measuredText;
};

}  // namespace lirva
