/*
 * Shows the running or paused focus session with its title, state, countdown and controls, and
 * asks before ending it. Timer signals lead to refresh(), which rewrites the texts from the model;
 * button clicks go the other way, to the controller, and the view does not change the timer
 * itself. setConfirmingEnd() swaps the controls for the question and tells the controller, which
 * keeps the notch open meanwhile. hideEvent() withdraws that hold when the view is left while its
 * window still shows.
 */
#include "Notch/Views/ExpandedFocusView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// A prominent button filled with red: the action that ends something for
/// good. Its white title reads at 4.5:1 on the fill, at rest and hovered.
class DestructiveProminentButton : public WindowButton {
public:
    DestructiveProminentButton(const QString& title, QWidget* parent)
        : WindowButton(title, Kind::prominent, parent)
    {
        NotchProminentButtonModifier::keepActiveAppearance(this);
    }

    /// The fill as the button draws it now.
    QColor fill() const
    {
        const QColor rest = ColorPalette::destructiveFill();
        // Pressed is tested before hovered, because a button held down with the mouse is normally
        // under the pointer as well and would otherwise get the lighter fill.
        if (isDown()) {
            return rest.darker(115);
        }
        return underMouse() ? rest.lighter(108) : rest;
    }
    static QColor titleColor() { return Qt::white; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            // The opacity applies to everything painted after it, so the fill and the title fade
            // together.
            painter.setOpacity(WindowStyle::disabledOpacity);
        }
        QPainterPath shape;
        // The half-point inset keeps the antialiased edge of the rounded shape inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(shape, fill());
        // Drawn after the fill and along the same path, so the ring lies on top of the red and
        // follows its corners.
        if (WindowStyle::showsFocusRing(this)) {
            painter.setPen(QPen(QColor(255, 255, 255, 140), 2));
            painter.drawPath(shape);
        }
        painter.setPen(titleColor());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

/// A button that takes whatever width its row gives it, never less than its
/// title needs.
void stretch(WindowButton* button)
{
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace

ExpandedFocusView::ExpandedFocusView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchExpandedFocus"));
    // The lambdas below copy this guarded pointer and test it, since a click or signal may still
    // arrive after the controller is gone.
    const QPointer<AppController> weak(&appController);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // The name, on at most two lines, and the state in the tint.
    auto* header = new QVBoxLayout;
    header->setSpacing(3);
    m_title = new ElidedLabel(QString(), 2, this);
    m_title->setObjectName(QStringLiteral("notchFocusTitle"));
    WindowStyle::apply(m_title, TextStyle::headline);
    // Ignored leaves the title's size hint out of the width, so a long session name wraps or is
    // elided instead of widening the panel.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("notchFocusStatus"));
    m_status->setFont(WindowStyle::font(TextStyle::caption));
    header->addWidget(m_status);
    column->addLayout(header);

    // The title font, each digit in a cell of the same width: Qt 6.4 cannot
    // switch on the font's own tabular figures.
    m_countdown = new TabularDigitsLabel(this);
    m_countdown->setObjectName(QStringLiteral("notchExpandedFocusCountdown"));
    m_countdown->setAccessibleName(QStringLiteral("Focus time remaining"));
    AccessibleControl::describe(m_countdown, QAccessible::StaticText);
    QFont countdownFont = WindowStyle::font(TextStyle::countdown, QFont::Medium);
    // Replaces the size that came with the text style; the family and the medium weight stay.
    countdownFont.setPixelSize(46);
    m_countdown->setFont(countdownFont);
    WindowStyle::setRole(m_countdown, TextRole::primary);
    m_countdown->setAlignment(Qt::AlignCenter);
    column->addWidget(m_countdown, 0, Qt::AlignHCenter);

    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("notchFocusControls"));
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_primaryButton = new WindowButton(QStringLiteral("Pause"), WindowButton::Kind::prominent, m_controls);
    m_primaryButton->setObjectName(QStringLiteral("notchFocusPrimaryActionButton"));
    m_primaryButton->setAccessibleDescription(QStringLiteral("Toggles whether the focus countdown is running"));
    m_primaryButton->setControlSize(WindowButton::ControlSize::large);
    NotchProminentButtonModifier::apply(m_primaryButton);
    connect(m_primaryButton, &QAbstractButton::clicked, this, &ExpandedFocusView::togglePrimary);
    // Space anywhere in the panel, as long as this view shows.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // The window context makes the key work wherever the focus is in the panel, so the handler has
    // to check the controls itself. While the end question is up they are hidden, and Space does
    // not pause or resume.
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        if (m_controls->isVisible()) {
            togglePrimary();
        }
    });
    auto* capture = new WindowButton(QStringLiteral("Capture"), WindowButton::Kind::bordered, m_controls);
    capture->setObjectName(QStringLiteral("notchFocusCaptureButton"));
    capture->setAccessibleName(QStringLiteral("Capture thought"));
    capture->setControlSize(WindowButton::ControlSize::large);
    capture->setToolTip(appController.shortcutStatusText());
    // The button is the receiver, so the connection ends with it. The tooltip set above covers
    // only the status at construction; this keeps it current.
    connect(&appController, &AppController::shortcutStatusChanged, capture, [capture, weak] {
        if (weak) {
            capture->setToolTip(weak->shortcutStatusText());
        }
    });
    connect(capture, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->showQuickCapture();
        }
    });
    auto* addTime = new WindowButton(QStringLiteral("+5 min"), WindowButton::Kind::bordered, m_controls);
    addTime->setObjectName(QStringLiteral("notchAddFocusTimeButton"));
    addTime->setAccessibleDescription(QStringLiteral("Adds five minutes to the current session"));
    addTime->setControlSize(WindowButton::ControlSize::large);
    connect(addTime, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            // 300 seconds are the five minutes that the button's title promises.
            weak->addFocusTime(300, weak->currentDate());
        }
    });
    controls->addWidget(m_primaryButton);
    controls->addWidget(capture);
    controls->addWidget(addTime);
    column->addWidget(m_controls, 0, Qt::AlignHCenter);

    m_endButton = new WindowButton(QStringLiteral("End Session"), WindowButton::Kind::plain, this);
    m_endButton->setObjectName(QStringLiteral("endFocusSessionButton"));
    m_endButton->setTextStyle(TextStyle::caption);
    m_endButton->setTextRole(TextRole::secondary);
    // Only opens the question; the session goes on until the red button is clicked.
    connect(m_endButton, &QAbstractButton::clicked, this, [this] { setConfirmingEnd(true); });
    column->addWidget(m_endButton, 0, Qt::AlignHCenter);

    // The question that takes the place of the controls.
    m_confirmation = new QWidget(this);
    m_confirmation->setObjectName(QStringLiteral("notchEndFocusConfirmation"));
    auto* confirmation = new QVBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(10);
    auto* question = new QLabel(QStringLiteral("End this focus session?"), m_confirmation);
    question->setObjectName(QStringLiteral("notchEndFocusQuestion"));
    WindowStyle::apply(question, TextStyle::headline);
    question->setWordWrap(true);
    confirmation->addWidget(question);
    auto* consequence = new QLabel(
        QStringLiteral("The remaining time will be discarded. Your duration will be kept for the next session."),
        m_confirmation);
    consequence->setObjectName(QStringLiteral("notchEndFocusMessage"));
    WindowStyle::apply(consequence, TextStyle::caption, TextRole::secondary);
    consequence->setWordWrap(true);
    consequence->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    confirmation->addWidget(consequence);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    auto* keep = new WindowButton(QStringLiteral("Keep Focusing"), WindowButton::Kind::bordered, m_confirmation);
    keep->setObjectName(QStringLiteral("keepFocusingButton"));
    stretch(keep);
    connect(keep, &QAbstractButton::clicked, this, [this] { setConfirmingEnd(false); });
    auto* confirm = new DestructiveProminentButton(QStringLiteral("End Session"), m_confirmation);
    confirm->setObjectName(QStringLiteral("confirmEndFocusSessionButton"));
    stretch(confirm);
    connect(confirm, &QAbstractButton::clicked, this, [this, weak] {
        // The question is closed first, so the controls are back and the hold on the notch is
        // released before the session ends and its signals arrive.
        setConfirmingEnd(false);
        if (weak) {
            weak->endFocus();
        }
    });
    // Equal shares, whatever the titles' widths.
    answers->addWidget(keep, 1);
    answers->addWidget(confirm, 1);
    confirmation->addLayout(answers);
    column->addWidget(m_confirmation);
    // Starts hidden, since it shares the column with the controls and the end button and must not
    // show along with them.
    m_confirmation->hide();
    // The content stands at the top of whatever height it is given.
    column->addStretch(1);

    FocusTimerModel& timer = appController.focusTimer();
    // The title, the state and the time are each announced by their own signal, and all lead to
    // one refresh that rewrites everything.
    for (auto signal : {&FocusTimerModel::stateChanged, &FocusTimerModel::sessionNameChanged,
                        &FocusTimerModel::remainingSecondsChanged}) {
        connect(&timer, signal, this, &ExpandedFocusView::refresh);
    }
    // Fills the labels now, without waiting for the timer's first change.
    refresh();
}

// Serves both the button and the Space key. Any state other than paused is treated as running and
// sent to pauseFocus().
void ExpandedFocusView::togglePrimary()
{
    if (!m_appController) {
        return;
    }
    // Decided by the state at the moment of the click.
    if (m_appController->focusTimer().state() == TimerState::paused) {
        m_appController->resumeFocus(m_appController->currentDate());
    } else {
        m_appController->pauseFocus(m_appController->currentDate());
    }
}

void ExpandedFocusView::refresh()
{
    if (!m_appController) {
        return;
    }
    const FocusTimerModel& timer = m_appController->focusTimer();
    // This one flag sets the status text, its tint and the button's title, so "Paused" in orange
    // always comes with "Resume".
    const bool paused = timer.state() == TimerState::paused;
    m_title->setText(timer.sessionTitle());
    m_title->updateGeometry();
    m_status->setText(paused ? QStringLiteral("Paused") : QStringLiteral("Running"));
    QPalette palette = m_status->palette();
    const QColor tint =
        paused ? ColorPalette::pausedOrange(ColorPalette::Appearance::dark) : ColorPalette::focusAccent();
    // Set for all three groups, so the tint does not change when the window loses activation or
    // the label is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, tint);
    }
    m_status->setPalette(palette);
    const QString countdown = m_appController->remainingFocusTimeText();
    m_countdown->setText(countdown);
    // The countdown's accessible name is fixed, so the changing time is passed on separately as
    // its value.
    AccessibleControl::setValue(m_countdown, countdown);
    m_primaryButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // "Resume" and "Pause" differ in width, so the row has to be laid out again.
    m_primaryButton->updateGeometry();
}

void ExpandedFocusView::setConfirmingEnd(bool confirming)
{
    // A repeated request stops here, so the controller is told only about real changes.
    if (confirming == m_isConfirmingEnd) {
        return;
    }
    m_isConfirmingEnd = confirming;
    // The three calls keep the question and the controls from showing at once; a new control
    // outside m_controls would have to be switched here too.
    m_controls->setVisible(!confirming);
    m_endButton->setVisible(!confirming);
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
