#include "Notch/Views/ExpandedFocusView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace lirva {

ExpandedFocusView::ExpandedFocusView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchExpandedFocus"));
    const QPointer<AppController> weak(&appController);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("notchFocusTitle"));
    m_title->setWordWrap(true);
    WindowStyle::apply(m_title, TextStyle::headline);
    m_stateWord = new QLabel(this);
    m_stateWord->setObjectName(QStringLiteral("notchFocusState"));
    m_stateWord->setFont(WindowStyle::font(TextStyle::caption));
    titles->addWidget(m_title);
    titles->addWidget(m_stateWord);
    header->addLayout(titles, 1);
    m_countdown = new QLabel(this);
    m_countdown->setObjectName(QStringLiteral("notchFocusCountdown"));
    m_countdown->setFont(WindowStyle::monospacedFont(28, QFont::DemiBold));
    header->addWidget(m_countdown, 0, Qt::AlignTop);
    column->addLayout(header);

    m_controls = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_primaryButton = new WindowButton(QStringLiteral("Pause"), WindowButton::Kind::prominent, m_controls);
    m_primaryButton->setObjectName(QStringLiteral("notchFocusPrimaryActionButton"));
    NotchProminentButtonModifier::apply(m_primaryButton);
    connect(m_primaryButton, &QAbstractButton::clicked, this, [weak] {
        if (!weak) {
            return;
        }
        if (weak->focusTimer().state() == TimerState::paused) {
            weak->resumeFocus(weak->currentDate());
        } else {
            weak->pauseFocus(weak->currentDate());
        }
    });
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, m_primaryButton, &QAbstractButton::click);
    auto* capture = new WindowButton(QStringLiteral("Capture"), WindowButton::Kind::bordered, m_controls);
    capture->setObjectName(QStringLiteral("notchFocusCaptureButton"));
    capture->setToolTip(appController.shortcutStatusText());
    connect(capture, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->showQuickCapture();
        }
    });
    auto* addTime = new WindowButton(QStringLiteral("+5 min"), WindowButton::Kind::bordered, m_controls);
    addTime->setObjectName(QStringLiteral("notchAddFocusTimeButton"));
    connect(addTime, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->addFocusTime(300, weak->currentDate());
        }
    });
    auto* end = new WindowButton(QStringLiteral("End Session"), WindowButton::Kind::plain, this);
    end->setObjectName(QStringLiteral("endFocusSessionButton"));
    end->setTextRole(TextRole::destructive);
    connect(end, &QAbstractButton::clicked, this, [this] { setConfirmingEnd(true); });
    controls->addWidget(m_primaryButton);
    controls->addWidget(capture);
    controls->addWidget(addTime);
    controls->addStretch();
    column->addWidget(m_controls);
    m_endRow = new QWidget(this);
    auto* endRow = new QHBoxLayout(m_endRow);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->addStretch();
    endRow->addWidget(end);
    column->addWidget(m_endRow);

    m_confirmation = new QWidget(this);
    m_confirmation->setObjectName(QStringLiteral("notchEndFocusConfirmation"));
    auto* confirmation = new QHBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(8);
    auto* question = new QLabel(QStringLiteral("End this focus session?"), m_confirmation);
    WindowStyle::apply(question, TextStyle::callout);
    auto* keep = new WindowButton(QStringLiteral("Keep Focusing"), WindowButton::Kind::bordered, m_confirmation);
    keep->setObjectName(QStringLiteral("keepFocusingButton"));
    connect(keep, &QAbstractButton::clicked, this, [this] { setConfirmingEnd(false); });
    auto* confirm = new WindowButton(QStringLiteral("End Session"), WindowButton::Kind::prominent, m_confirmation);
    confirm->setObjectName(QStringLiteral("confirmEndFocusSessionButton"));
    NotchProminentButtonModifier::apply(confirm);
    connect(confirm, &QAbstractButton::clicked, this, [this, weak] {
        setConfirmingEnd(false);
        if (weak) {
            weak->endFocus();
        }
    });
    confirmation->addWidget(question, 1);
    confirmation->addWidget(keep);
    confirmation->addWidget(confirm);
    column->addWidget(m_confirmation);
    m_confirmation->hide();

    FocusTimerModel& timer = appController.focusTimer();
    for (auto signal : {&FocusTimerModel::stateChanged, &FocusTimerModel::sessionNameChanged,
                        &FocusTimerModel::remainingSecondsChanged}) {
        connect(&timer, signal, this, &ExpandedFocusView::refresh);
    }
    refresh();
}

void ExpandedFocusView::refresh()
{
    if (!m_appController) {
        return;
    }
    const FocusTimerModel& timer = m_appController->focusTimer();
    const bool paused = timer.state() == TimerState::paused;
    m_title->setText(timer.sessionTitle());
    m_stateWord->setText(paused ? QStringLiteral("Paused") : QStringLiteral("Running"));
    QPalette palette = m_stateWord->palette();
    palette.setColor(QPalette::WindowText,
                     paused ? ColorPalette::pausedOrange(ColorPalette::Appearance::dark) : ColorPalette::accent());
    m_stateWord->setPalette(palette);
    m_countdown->setText(m_appController->remainingFocusTimeText());
    m_primaryButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_primaryButton->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
}

void ExpandedFocusView::setConfirmingEnd(bool confirming)
{
    if (confirming == m_isConfirmingEnd) {
        return;
    }
    m_isConfirmingEnd = confirming;
    m_controls->setVisible(!confirming);
    m_endRow->setVisible(!confirming);
    m_confirmation->setVisible(confirming);
    // While the question stands the notch stays open with the pointer outside.
    if (m_appController) {
        m_appController->setTextEntryActive(confirming);
    }
}

void ExpandedFocusView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only leaving a shown panel counts; a panel that goes away reports nothing.
    if (m_appController && window()->isVisible()) {
        m_appController->setTextEntryActive(false);
    }
}

}  // namespace lirva
