#pragma once

#include <QLabel>

namespace lirva {

/// A label whose digits each take the same width, so a running countdown
/// keeps its place; the text is what `text()` returns.
class TabularDigitsLabel : public QLabel {
    Q_OBJECT

public:
    explicit TabularDigitsLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal advance(QChar character) const;
};

}  // namespace lirva
