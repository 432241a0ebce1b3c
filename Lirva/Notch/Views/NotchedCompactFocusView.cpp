#include "Notch/Views/NotchedCompactFocusView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/AccessibilityHidden.hpp"
#include "Notch/Views/CompactFocusProgressIndicator.hpp"
#include "Notch/Views/CompactFocusView.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/NotchCompactButton.hpp"
#include "Notch/Views/NotchMotion.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>

#include <cmath>

namespace lirva {
namespace {

int wholePoints(qreal width)
{
    return std::max(0, static_cast<int>(std::lround(width)));
}

}  // namespace

NotchedCompactFocusView::NotchedCompactFocusView(AppController& appController, qreal leftWingWidth,
                                                 qreal reservedCenterWidth, qreal rightWingWidth, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchNotchedCompactFocus"));
    const QPointer<AppController> weak(&appController);
    const auto expand = [weak] {
        if (weak) {
            weak->expandNotch(true);
        }
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left wing: the countdown, beside the notch.
    m_leftWing = new NotchCompactButton(this);
    m_leftWing->setObjectName(QStringLiteral("notchCompactFocusCountdown"));
    connect(m_leftWing, &QAbstractButton::clicked, this, expand);
    auto* leftRow = new QHBoxLayout(m_leftWing);
    leftRow->setContentsMargins(0, 0, 0, 0);
    m_countdown = new CompactWingText(m_leftWing);
    m_countdown->setAlignment(Qt::AlignRight);
    m_countdown->setColor(WindowStyle::color(palette(), TextRole::primary));
    leftRow->addWidget(m_countdown);
    row->addWidget(m_leftWing);

    // Over the notch: nothing, and no clicks.
    m_center = new QWidget(this);
    m_center->setObjectName(QStringLiteral("notchCompactFocusCenter"));
    m_center->setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(m_center);
    row->addWidget(m_center);

    // Right wing: the ring, and the level meter while a source is active.
    m_rightWing = new NotchCompactButton(this);
    m_rightWing->setObjectName(QStringLiteral("notchCompactFocus"));
    m_rightWing->setAccessibleName(QStringLiteral("Expand focus controls"));
    connect(m_rightWing, &QAbstractButton::clicked, this, expand);
    auto* rightRow = new QHBoxLayout(m_rightWing);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(6);
    rightRow->addStretch(1);
    m_ring = new CompactFocusProgressIndicator(16, m_rightWing);
    m_ring->setObjectName(QStringLiteral("notchCompactFocusRing"));
    rightRow->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_media = new CompactMediaPlaybackIndicator(m_rightWing);
    m_media->setObjectName(QStringLiteral("notchCompactFocusMedia"));
    rightRow->addWidget(m_media, 0, Qt::AlignVCenter);
    rightRow->addStretch(1);
    row->addWidget(m_rightWing);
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
    refresh();
    refreshMotion();
}

void NotchedCompactFocusView::setWingWidths(qreal leftWingWidth, qreal reservedCenterWidth, qreal rightWingWidth)
{
    m_leftWing->setFixedWidth(wholePoints(leftWingWidth));
    m_center->setFixedWidth(wholePoints(reservedCenterWidth));
    m_rightWing->setFixedWidth(wholePoints(rightWingWidth));
}

QString NotchedCompactFocusView::rightWingValue(bool paused, std::optional<bool> musicPlaying)
{
    QString value = paused ? QStringLiteral("Paused") : QStringLiteral("Focus");
    if (musicPlaying) {
        value += QStringLiteral(", ") + CompactFocusView::musicText(*musicPlaying);
    }
    return value;
}

void NotchedCompactFocusView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const FocusTimerModel& timer = controller.focusTimer();
    const QString countdown = controller.remainingFocusTimeText();
    const bool paused = timer.state() == TimerState::paused;
    const std::optional<bool> playing = CompactFocusView::musicPlaying(controller);

    m_countdown->setText(countdown);
    m_leftWing->setAccessibleName(QStringLiteral("Expand focus controls from countdown, %1 remaining").arg(countdown));
    m_leftWing->setAccessibilityValue(countdown);

    m_ring->setState(timer.state());
    m_ring->setProgress(timer.remainingFraction());
    m_media->setVisible(playing.has_value());
    m_media->setPlaying(playing.value_or(false));
    m_rightWing->setAccessibilityValue(rightWingValue(paused, playing));
}

void NotchedCompactFocusView::refreshMotion()
{
    if (m_appController) {
        m_media->setAnimates(NotchMotion::isAllowed(*m_appController));
    }
}

}  // namespace lirva
