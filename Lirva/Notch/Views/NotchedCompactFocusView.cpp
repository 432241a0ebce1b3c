/*
 * Builds the two wings shown around the notch during a focus session and keeps them in step with
 * the timer and the active media. The constructor creates the child widgets once; after that,
 * timer and media signals lead to refresh, which takes no signal arguments and rereads everything
 * it shows from the AppController. Whether the level meter may animate is handled apart, in
 * refreshMotion, so a tick of the countdown leaves that setting alone.
 */
#include "Notch/Views/NotchedCompactFocusView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/CompactFocusProgressIndicator.hpp"
#include "Notch/Views/CompactFocusView.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/NotchCompactButton.hpp"
#include "Notch/Views/NotchMotion.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>

namespace lirva {

NotchedCompactFocusView::NotchedCompactFocusView(AppController& appController, qreal leftWingWidth,
                                                 qreal reservedCenterWidth, qreal rightWingWidth, QWidget* parent)
    : NotchedCompactRow(appController, QStringLiteral("notchCompactFocusCenter"), parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchNotchedCompactFocus"));

    // Left wing: the countdown, beside the notch.
    leftWing()->setObjectName(QStringLiteral("notchCompactFocusCountdown"));
    auto* leftRow = new QHBoxLayout(leftWing());
    leftRow->setContentsMargins(0, 0, 0, 0);
    m_countdown = new CompactWingText(leftWing());
    m_countdown->setAlignment(Qt::AlignRight);
    m_countdown->setColor(WindowStyle::color(palette(), TextRole::primary));
    leftRow->addWidget(m_countdown);

    // Right wing: the ring, and the level meter while a source is active.
    rightWing()->setObjectName(QStringLiteral("notchCompactFocus"));
    rightWing()->setAccessibleName(QStringLiteral("Expand focus controls"));
    auto* rightRow = new QHBoxLayout(rightWing());
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(6);
    // Equal stretches at both ends keep the ring centred in the wing. A hidden meter takes no room
    // in the layout, so the ring is centred alone, and the pair is centred together once the meter
    // appears.
    rightRow->addStretch(1);
    m_ring = new CompactFocusProgressIndicator(16, rightWing());
    m_ring->setObjectName(QStringLiteral("notchCompactFocusRing"));
    rightRow->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_media = new CompactMediaPlaybackIndicator(rightWing());
    m_media->setObjectName(QStringLiteral("notchCompactFocusMedia"));
    rightRow->addWidget(m_media, 0, Qt::AlignVCenter);
    rightRow->addStretch(1);
    // The casts give the braced list a single element type; three different pointer types would
    // not compile in a range-based for.
    for (QWidget* face : {static_cast<QWidget*>(m_countdown), static_cast<QWidget*>(m_ring),
                          static_cast<QWidget*>(m_media)}) {
        NotchCompactButton::makeFace(face);
    }

    setWingWidths(leftWingWidth, reservedCenterWidth, rightWingWidth);

    FocusTimerModel& timer = appController.focusTimer();
    for (auto signal : {&FocusTimerModel::stateChanged, &FocusTimerModel::remainingSecondsChanged,
                        &FocusTimerModel::sessionDurationSecondsChanged}) {
        connect(&timer, signal, this, &NotchedCompactFocusView::refresh);
    }
    connect(&appController.media(), &MediaCoordinator::activeChanged, this, &NotchedCompactFocusView::refresh);
    NotchMotion::observe(appController, this, [this] { refreshMotion(); });
    // Signals report only later changes, so both passes run once here to fill the widgets with the
    // current state.
    refresh();
    refreshMotion();
}

QString NotchedCompactFocusView::rightWingValue(bool paused, std::optional<bool> musicPlaying)
{
    QString value = paused ? QStringLiteral("Paused") : QStringLiteral("Focus");
    // This tests whether a value is present, not whether it is true: a source that is active but
    // not playing still adds its text, while no source leaves just "Paused" or "Focus".
    if (musicPlaying) {
        value += QStringLiteral(", ") + CompactFocusView::musicText(*musicPlaying);
    }
    return value;
}

void NotchedCompactFocusView::refresh()
{
    // The QPointer becomes null once the controller is destroyed, so a late call leaves the
    // widgets as they are.
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const FocusTimerModel& timer = controller.focusTimer();
    const QString countdown = controller.remainingFocusTimeText();
    const bool paused = timer.state() == TimerState::paused;
    const std::optional<bool> playing = CompactFocusView::musicPlaying(controller);

    m_countdown->setText(countdown);
    // The countdown goes into the name as well as the value: a text of 12:34 gives "Expand focus
    // controls from countdown, 12:34 remaining".
    leftWing()->setAccessibleName(QStringLiteral("Expand focus controls from countdown, %1 remaining").arg(countdown));
    leftWing()->setAccessibilityValue(countdown);

    m_ring->setState(timer.state());
    m_ring->setProgress(timer.remainingFraction());
    // An empty optional hides the meter and also sets it to not playing, so it does not keep a
    // playing state from a source that has gone.
    m_media->setVisible(playing.has_value());
    m_media->setPlaying(playing.value_or(false));
    rightWing()->setAccessibilityValue(rightWingValue(paused, playing));
}

void NotchedCompactFocusView::refreshMotion()
{
    if (m_appController) {
        m_media->setAnimates(NotchMotion::isAllowed(*m_appController));
    }
}

}  // namespace lirva
