#pragma once

#include <QTimer>
#include <QWidget>

namespace lirva {

/// A small indeterminate progress indicator: an arc that turns while the
/// spinner is shown. Hidden from assistive technology.
class ActivitySpinner : public QWidget {
    Q_OBJECT

public:
    explicit ActivitySpinner(QWidget* parent = nullptr, int side = 14);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_side;
    int m_angle = 0;
    QTimer m_turn;
};

}  // namespace lirva
