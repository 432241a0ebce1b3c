#pragma once

#include "Focus/FocusTimerModel.hpp"

#include <QWidget>

namespace lirva {

/// The ring of the compact focus surfaces: a faint track and, over it, an arc
/// for the share of the session still to run. The arc always ends at the top
/// of the ring and its start moves clockwise towards the top as the session
/// runs down: a full ring at the start, nothing at the end. It takes the
/// focus accent while the session runs and turns orange while it is paused.
/// Hidden from accessibility; the surface's own value says all of it.
class CompactFocusProgressIndicator : public QWidget {
    Q_OBJECT

public:
    /// `size` is the ring's width and height in points.
    explicit CompactFocusProgressIndicator(qreal size, QWidget* parent = nullptr);

    /// 1.5 points below a size of 16, 2 from there on.
    static qreal lineWidth(qreal size);

    qreal size() const { return m_size; }
    TimerState state() const { return m_state; }
    void setState(TimerState state);
    /// The share still to run, kept within 0 and 1.
    double progress() const { return m_progress; }
    void setProgress(double progress);

    /// Whether an arc is drawn at all.
    bool drawsArc() const { return m_progress > 0; }
    QColor arcColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    TimerState m_state = TimerState::idle;
    double m_progress = 0;
};

}  // namespace lirva
