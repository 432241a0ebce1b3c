/*
 * Lays out the compact focus strip and keeps it in step with the focus timer and the active media
 * source. Changes in either lead to refresh(), which reads everything again and updates countdown,
 * title, ring, meter and accessibility value in one pass, so they agree with each other. Whether
 * motion is allowed travels separately through refreshMotion(), as it concerns the meter alone.
 */
#include "Notch/Views/CompactFocusView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/CompactFocusProgressIndicator.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/NotchMotion.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace lirva {

CompactFocusView::CompactFocusView(AppController& appController, QWidget* parent)
    : NotchCompactButton(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchCompactFocus"));
    setAccessibleName(QStringLiteral("Expand focus controls"));
    expandNotchOnClick(appController);

    auto* row = makeStripRow(8);

    // The countdown keeps its whole width, whatever is left for the name.
    m_countdown = new TabularDigitsLabel(this);
    m_countdown->setObjectName(QStringLiteral("notchCompactFocusCountdownText"));
    m_countdown->setFont(WindowStyle::font(TextStyle::body, QFont::DemiBold));
    WindowStyle::setRole(m_countdown, TextRole::primary);
    m_countdown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_countdown, 0, Qt::AlignVCenter);

    m_title = new ElidedLabel(QString(), 1, this);
    m_title->setObjectName(QStringLiteral("notchCompactFocusTitle"));
    WindowStyle::apply(m_title, TextStyle::callout, TextRole::secondary);
    // Maximum lets the title shrink below its size hint, where it is elided, but not grow beyond
    // it. Spare room goes to the stretch that follows, which keeps the name next to the countdown
    // and the indicators at the far end.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto* indicators = new QHBoxLayout;
    indicators->setSpacing(6);
    m_ring = new CompactFocusProgressIndicator(12, this);
    m_ring->setObjectName(QStringLiteral("notchCompactFocusRing"));
    indicators->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_media = new CompactMediaPlaybackIndicator(this);
    m_media->setObjectName(QStringLiteral("notchCompactFocusMedia"));
    indicators->addWidget(m_media, 0, Qt::AlignVCenter);
    row->addLayout(indicators);
    // The casts give the list a single element type; the four different pointer types could not be
    // deduced as one.
    for (QWidget* face : {static_cast<QWidget*>(m_countdown), static_cast<QWidget*>(m_title),
                          static_cast<QWidget*>(m_ring), static_cast<QWidget*>(m_media)}) {
        makeFace(face);
    }

    FocusTimerModel& timer = appController.focusTimer();
    // A loop over these works only while the signals share one signature, since their member
    // pointers must have the same type.
    for (auto signal : {&FocusTimerModel::stateChanged, &FocusTimerModel::sessionNameChanged,
                        &FocusTimerModel::remainingSecondsChanged, &FocusTimerModel::sessionDurationSecondsChanged}) {
        connect(&timer, signal, this, &CompactFocusView::refresh);
    }
    connect(&appController.media(), &MediaCoordinator::activeChanged, this, &CompactFocusView::refresh);
    NotchMotion::observe(appController, this, [this] { refreshMotion(); });
    // Sets the starting contents and motion, without waiting for a first change.
    refresh();
    refreshMotion();
}

std::optional<bool> CompactFocusView::musicPlaying(AppController& appController)
{
    const auto& active = appController.media().active();
    // No source and a paused source are kept apart: the first hides the meter, the second shows it
    // standing still.
    if (!active) {
        return std::nullopt;
    }
    // Any state other than playing counts as paused.
    return active->playbackState == MediaPlaybackState::playing;
}

QString CompactFocusView::musicText(bool playing)
{
    return playing ? QStringLiteral("Music playing") : QStringLiteral("Music paused");
}

QString CompactFocusView::accessibilityValue(const QString& countdown, const QString& title, bool paused,
                                             std::optional<bool> musicPlaying)
{
    // A countdown of "12:30" and the title "Reading", paused while music plays, give "12:30
    // remaining, Reading, Paused, Music playing".
    QStringList parts{countdown + QStringLiteral(" remaining"), title};
    if (paused) {
        parts << QStringLiteral("Paused");
    }
    // Tests whether there is a value, not whether it is true: a value of false still adds "Music
    // paused".
    if (musicPlaying) {
        parts << musicText(*musicPlaying);
    }
    return parts.join(QStringLiteral(", "));
}

void CompactFocusView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const FocusTimerModel& timer = controller.focusTimer();
    const QString countdown = controller.remainingFocusTimeText();
    const bool paused = timer.state() == TimerState::paused;
    const std::optional<bool> playing = musicPlaying(controller);
    m_countdown->setText(countdown);
    m_title->setText(timer.compactTitle());
    // The title's width is capped by its size hint, so the layout has to ask for the hint again
    // after the text changes.
    m_title->updateGeometry();
    m_ring->setState(timer.state());
    m_ring->setProgress(timer.remainingFraction());
    m_media->setVisible(playing.has_value());
    // Without a source the hidden meter is also set to not playing, which ends its requests for
    // frames.
    m_media->setPlaying(playing.value_or(false));
    setAccessibilityValue(accessibilityValue(countdown, timer.compactTitle(), paused, playing));
}

void CompactFocusView::refreshMotion()
{
    if (m_appController) {
        // Permission alone moves nothing; the meter also has to be playing.
        m_media->setAnimates(NotchMotion::isAllowed(*m_appController));
    }
}

}  // namespace lirva
