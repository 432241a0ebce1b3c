/*
 * Shows a snapshot's playback position as a bar with two time labels. A timer and setSnapshot()
 * both end in refresh(), which recomputes everything from m_snapshot and the time that m_now
 * gives; no running position is stored, so a missed tick costs no accuracy. refresh() also decides
 * whether the view is hidden, and reads the snapshot's optional values only after hasProgress()
 * has confirmed them.
 */
#include "Media/Views/MediaPlaybackProgressView.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <limits>

namespace lirva {
namespace {

/// The bar's steps for a fraction of 0 to 1.
constexpr int barSteps = 1000;

// Colours are written as #AARRGGBB, since plain name() would drop the alpha channel of translucent
// text colours.
QString barStyle(const QPalette& palette)
{
    return QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: %1; }"
                          "QProgressBar::chunk { border-radius: 2px; background: %2; }")
        .arg(WindowStyle::color(palette, TextRole::quaternary).name(QColor::HexArgb),
             WindowStyle::color(palette, TextRole::secondary).name(QColor::HexArgb));
}

}  // namespace

MediaPlaybackProgressView::MediaPlaybackProgressView(const MediaSnapshot& snapshot, const QString& identifierPrefix,
                                                     bool isCompact, QWidget* parent)
    : MediaPlaybackProgressView(snapshot, identifierPrefix, isCompact, Timeline{}, parent)
{
}

MediaPlaybackProgressView::MediaPlaybackProgressView(const MediaSnapshot& snapshot, const QString& identifierPrefix,
                                                     bool isCompact, Timeline timeline, QWidget* parent)
    : QWidget(parent)
    , m_snapshot(snapshot)
    , m_isCompact(isCompact)
    , m_now(timeline.now ? std::move(timeline.now) : [] { return std::chrono::system_clock::now(); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(isCompact ? 4 : 5);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(identifierPrefix + QStringLiteral("Progress"));
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Playback position"));
    m_bar->setFixedHeight(4);
    m_bar->setStyleSheet(barStyle(palette()));
    column->addWidget(m_bar);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    const TextStyle style = isCompact ? TextStyle::caption2 : TextStyle::caption;
    m_elapsed = new TabularDigitsLabel(this);
    m_elapsed->setObjectName(identifierPrefix + QStringLiteral("ElapsedTime"));
    m_elapsed->setAccessibleName(QStringLiteral("Elapsed time"));
    AccessibleControl::describe(m_elapsed, QAccessible::StaticText);
    WindowStyle::apply(m_elapsed, style, TextRole::secondary);
    m_remaining = new TabularDigitsLabel(this);
    m_remaining->setObjectName(identifierPrefix + QStringLiteral("RemainingTime"));
    m_remaining->setAccessibleName(QStringLiteral("Remaining time"));
    AccessibleControl::describe(m_remaining, QAccessible::StaticText);
    WindowStyle::apply(m_remaining, style, TextRole::secondary);
    row->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(m_remaining, 0, Qt::AlignVCenter);
    column->addLayout(row);

    connect(&m_timer, &QTimer::timeout, this, &MediaPlaybackProgressView::refresh);
    m_timer.start(timeline.interval);
    // Fills the labels at once; the first timeout comes only after a full interval.
    refresh();
}

void MediaPlaybackProgressView::setSnapshot(const MediaSnapshot& snapshot)
{
    if (snapshot == m_snapshot) {
        return;
    }
    m_snapshot = snapshot;
    refresh();
}

QString MediaPlaybackProgressView::timeText(double seconds)
{
    // Durations stay far inside a 64-bit count; anything else reads as 0.
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    // Converting a double that is not finite or does not fit the integer is undefined behaviour,
    // hence the test before the cast. The seconds are padded to two digits: 65.9 becomes 65, then
    // "1:05".
    const std::int64_t whole = std::isfinite(seconds) && std::abs(seconds) < limit
                                   ? static_cast<std::int64_t>(std::trunc(seconds))
                                   : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool MediaPlaybackProgressView::hasProgress() const
{
    const auto& duration = m_snapshot.durationSeconds;
    const auto& position = m_snapshot.positionSeconds;
    // A duration of zero is refused along with missing, infinite and NaN values, so refresh() may
    // dereference both optionals.
    return duration && std::isfinite(*duration) && *duration > 0 && position && std::isfinite(*position);
}

void MediaPlaybackProgressView::refresh()
{
    // Hidden takes no space in the caller's layout; shown again only by the
    // view that hid it.
    const bool isEmpty = !hasProgress();
    // m_isEmpty starts as false, which matches a new widget that nobody has hidden. A first
    // refresh with progress therefore skips setHidden(false), which would show a view without a
    // parent as a window of its own.
    if (isEmpty != m_isEmpty) {
        m_isEmpty = isEmpty;
        setHidden(isEmpty);
    }
    if (isEmpty) {
        return;
    }
    const double duration = *m_snapshot.durationSeconds;
    const double progress = m_snapshot.progress(m_now()).value_or(0);
    const double elapsed = duration * progress;
    // With a duration of 200 and a progress of 0.25, elapsed is 50 and remaining 150: the bar
    // stands at 250 of 1000, the labels at "0:50" and "-2:30". Each time is truncated by itself,
    // so at 50.5 seconds they read "0:50" and "-2:29", one second short of the total.
    const double remaining = std::max(0.0, duration - elapsed);

    m_bar->setValue(static_cast<int>(std::lround(progress * barSteps)));
    const QString elapsedText = timeText(elapsed);
    const QString remainingText = timeText(remaining);
    m_elapsed->setText(elapsedText);
    AccessibleControl::setValue(m_elapsed, elapsedText);
    m_remaining->setText(QStringLiteral("-") + remainingText);
    // The accessible value goes without the minus sign, as the label's name already says that it
    // is the remaining time.
    AccessibleControl::setValue(m_remaining, remainingText);
}

}  // namespace lirva
