#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace lirva {

/// The one timer behind every moving part of the panel (the scrolling title,
/// the level meter). Frames fall on a shared grid of `period`: a part asks for
/// its next frame no sooner than some wait, and gets it at the first grid
/// point after that, together with every other part due by then. So two
/// parts that move at once wake the program once per frame, not once each,
/// and no part is served twice within one period (30 a second at most).
class MotionFrameTicker : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds period{34};

    /// The application's ticker (one for the main thread).
    static MotionFrameTicker& shared();

    explicit MotionFrameTicker(QObject* parent = nullptr);

    /// Calls `frame` once, at the first grid point at least `wait` from now
    /// (a grid point a little early counts: timers fire late). Replaces the
    /// receiver's request before; dropped when the receiver goes.
    void request(QObject* receiver, std::chrono::milliseconds wait, std::function<void()> frame);
    /// Drops the receiver's request.
    void cancel(const QObject* receiver);
    bool isPending(const QObject* receiver) const;

private:
    struct Request {
        QPointer<QObject> receiver;
        Clock::time_point due;
        std::function<void()> frame;
    };

    /// The first grid point at or after `time`, less a little for late timers.
    Clock::time_point gridPointAfter(Clock::time_point time) const;
    void reschedule();
    void fire();

    std::vector<Request> m_requests;
    Clock::time_point m_epoch;
    QTimer m_timer;
};

}  // namespace lirva
