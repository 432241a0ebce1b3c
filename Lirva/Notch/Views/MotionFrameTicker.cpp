/*
 * Hands out frame callbacks from one single-shot timer. request() rounds a wait up to a point on a
 * fixed grid and stores it, reschedule() sets the timer for the earliest stored point, and fire()
 * runs what has come due and sets the timer again. Requests are used up when they run, so a moving
 * part asks anew from inside its own callback. With nothing stored, the timer stands still.
 */
#include "Notch/Views/MotionFrameTicker.hpp"

#include <QCoreApplication>

#include <algorithm>

namespace lirva {
namespace {

/// How early a grid point may be reached and still count.
constexpr std::chrono::milliseconds lateness{12};

}  // namespace

MotionFrameTicker& MotionFrameTicker::shared()
{
    // Lives as long as the application; made on first use.
    static QPointer<MotionFrameTicker> ticker;
    // The pointer clears itself when the application deletes the ticker, so a later call makes a
    // new one instead of returning a dangling reference.
    if (!ticker) {
        ticker = new MotionFrameTicker(QCoreApplication::instance());
    }
    return *ticker;
}

MotionFrameTicker::MotionFrameTicker(QObject* parent)
    : QObject(parent)
    , m_epoch(Clock::now())
{
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    // A coarse timer may fire early; grid points must not come early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MotionFrameTicker::fire);
}

MotionFrameTicker::Clock::time_point MotionFrameTicker::gridPointAfter(Clock::time_point time) const
{
    const auto sinceEpoch = time - lateness - m_epoch;
    // Division rounded up. A time 100 ms after the epoch gives 88, so 3 periods and the point at
    // 102 ms; 80 ms gives 68, so the point at 68 ms, the full 12 ms early.
    const auto periods = sinceEpoch <= Clock::duration::zero() ? 0 : (sinceEpoch + period - Clock::duration(1)) / period;
    return m_epoch + periods * period;
}

void MotionFrameTicker::request(QObject* receiver, std::chrono::milliseconds wait, std::function<void()> frame)
{
    cancel(receiver);
    const auto due = gridPointAfter(Clock::now() + std::max(wait, std::chrono::milliseconds(0)));
    m_requests.push_back(Request{receiver, due, std::move(frame)});
    reschedule();
}

void MotionFrameTicker::cancel(const QObject* receiver)
{
    std::erase_if(m_requests, [&](const Request& request) { return request.receiver == receiver || !request.receiver; });
    if (m_requests.empty()) {
        m_timer.stop();
    }
}

bool MotionFrameTicker::isPending(const QObject* receiver) const
{
    return std::any_of(m_requests.begin(), m_requests.end(),
                       [&](const Request& request) { return request.receiver == receiver; });
}

void MotionFrameTicker::reschedule()
{
    if (m_requests.empty()) {
        m_timer.stop();
        return;
    }
    const auto next = std::min_element(m_requests.begin(), m_requests.end(),
                                       [](const Request& a, const Request& b) { return a.due < b.due; })
                          ->due;
    // Rounded up, since cutting off the fraction would wake just before the grid point.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    m_timer.start(std::max(wait, std::chrono::milliseconds(0)));
}

void MotionFrameTicker::fire()
{
    const auto now = Clock::now() + lateness;
    // Due requests move out before any callback runs, because callbacks change m_requests through
    // request() and cancel().
    std::vector<Request> due;
    auto split = std::stable_partition(m_requests.begin(), m_requests.end(),
                                       [&](const Request& request) { return request.due > now; });
    std::move(split, m_requests.end(), std::back_inserter(due));
    m_requests.erase(split, m_requests.end());
    for (Request& request : due) {
        // A frame may ask for the next one; a receiver gone is skipped.
        if (request.receiver) {
            request.frame();
        }
    }
    reschedule();
}

}  // namespace lirva
