#pragma once

#include <QLabel>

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

private:
    /// The lines shown at `width`, the last one elided when needed.
    QStringList visibleLines(int width) const;

    int m_maximumLines;
};

}  // namespace lirva
