/*
 * Builds the form that names a focus session, picks its length and starts it. The form holds no
 * session data of its own: typing, clicks on a length and key steps go straight to the
 * controller's focus timer, whose change signals bring refresh() back to copy the timer's state
 * into the fields, the pills and Start. What the form does track is which text field has the
 * keyboard, so that the controller hears when text entry begins and ends. The lambdas hold the
 * controller weakly and check it before use.
 */
#include "Notch/Views/FocusSetupView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace lirva {
namespace {

// A length is usable only if minutes * 60 still fits in a qint64. Dividing the limit by 60 tests
// this without a multiplication that could itself overflow: 153722867280912930 minutes pass, one
// more does not. Zero and negative lengths fail too.
bool fitsInSeconds(qint64 minutes)
{
    return minutes > 0 && minutes <= std::numeric_limits<qint64>::max() / 60;
}

/// A length choice on a rounded plate: filled while selected, outlined
/// otherwise.
void paintPlate(QPainter& painter, const QRectF& rect, bool selected)
{
    QPainterPath plate;
    // Half a pixel in on each side, so that the one-pixel outline falls on whole pixels and is not
    // cut off at the widget's edge.
    plate.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (selected) {
        painter.fillPath(plate, ColorPalette::selectionOverlay());
    } else {
        painter.strokePath(plate, QPen(QColor(255, 255, 255, qRound(0.22 * 255)), 1));
    }
}

/// One preset length.
class FocusPresetPill : public QAbstractButton {
public:
    // The pill takes its selection when it is made, so one built by rebuildPills() looks right
    // without waiting for refresh().
    FocusPresetPill(qint64 minutes, bool selected, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QString::number(minutes));
        setCheckable(true);
        setChecked(selected);
        AccessibleControl::describe(this, QAccessible::RadioButton);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(WindowStyle::font(TextStyle::caption, QFont::DemiBold));
        setAccessibleName(QStringLiteral("%1 minutes").arg(minutes));
        setProperty("accessibilityTraits", selected ? QStringLiteral("selected") : QString());
    }
    // Nine pixels of room on each side of the number, and the same height of 30 as the stepper
    // plate beside it.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 18, 30}; }

protected:
    // A click must not toggle the pill itself: it only emits clicked, the timer takes the choice,
    // and refresh() sets the checked state. Otherwise a click on the selected pill would uncheck
    // it while the timer still holds that length.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.72 : 1.0);
        paintPlate(painter, rect(), isChecked());
        // The ring runs one pixel inside the plate, with a radius one smaller, so that the two
        // corners stay parallel.
        if (WindowStyle::showsFocusRing(this)) {
            WindowStyle::paintPanelFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 7);
        }
        painter.setPen(WindowStyle::color(palette(), TextRole::primary));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

/// The custom-minutes stepper's plate; a click on it chooses the custom length.
class StepperPlate : public QWidget {
public:
    // Called for a press that no child of the plate takes: one on the "min" label counts, one in
    // the text field or on a chevron does not. May be empty.
    std::function<void()> onClick;
    // A plain value: setting it repaints nothing, so the caller has to call update() as well.
    bool selected = false;
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (onClick) {
            onClick();
        }
        // Accepted, so that the press does not travel on to the widgets behind the plate.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPlate(painter, rect(), selected);
    }
};

// The end of the identifier decides the spoken name: "notchCustomMinutesIncrement" is read as
// adding, any other ending as removing. The 5 in these names has to match the step that the
// constructor passes to adjustCustomMinutes().
QToolButton* chevron(const QString& symbol, const QString& identifier, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(identifier);
    button->setProperty("symbolName", symbol);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(SymbolImage::icon(symbol, QColor(255, 255, 255, 200)));
    button->setIconSize(QSize(8, 8));
    button->setFixedSize(12, 12);
    button->setAccessibleName(identifier.endsWith(QStringLiteral("Increment")) ? QStringLiteral("Add 5 minutes")
                                                                                : QStringLiteral("Remove 5 minutes"));
    return button;
}

}  // namespace

FocusSetupView::FocusSetupView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchFocusSetup"));
    FocusTimerModel& timer = appController.focusTimer();
    const QPointer<AppController> weak(&appController);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Start Focus"), this);
    WindowStyle::apply(heading, TextStyle::headline);
    column->addWidget(heading);

    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("notchFocusNameField"));
    m_nameField->setAccessibleName(QStringLiteral("Focus session name"));
    m_nameField->setPlaceholderText(QStringLiteral("What are you focusing on?"));
    WindowStyle::styleTextField(m_nameField);
    // textEdited fires for the user's typing but not for the setText() in refresh(), so a change
    // that comes from the timer is not sent back to it.
    connect(m_nameField, &QLineEdit::textEdited, this, [weak](const QString& text) {
        if (weak) {
            weak->focusTimer().setSessionName(text);
        }
    });
    column->addWidget(m_nameField);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_pills = new QWidget(this);
    auto* pillRow = new QHBoxLayout(m_pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    row->addWidget(m_pills);

    auto* plate = new StepperPlate(this);
    plate->setObjectName(QStringLiteral("notchCustomMinutesStepper"));
    plate->onClick = [weak] {
        if (weak) {
            weak->focusTimer().selectCustomDuration();
        }
    };
    m_stepper = plate;
    auto* stepperRow = new QHBoxLayout(plate);
    stepperRow->setContentsMargins(6, 0, 6, 0);
    stepperRow->setSpacing(3);
    m_minutesField = new QLineEdit(plate);
    m_minutesField->setObjectName(QStringLiteral("notchCustomMinutesField"));
    m_minutesField->setAccessibleName(QStringLiteral("Custom focus duration in minutes"));
    m_minutesField->setPlaceholderText(QStringLiteral("30"));
    WindowStyle::styleInlineField(m_minutesField);
    m_minutesField->setFont(WindowStyle::font(TextStyle::body));
    m_minutesField->setFixedWidth(34);
    // Typing a length also chooses it. The text goes in first, so that the custom length is up to
    // date by the time it becomes the selection.
    connect(m_minutesField, &QLineEdit::textEdited, this, [weak](const QString& text) {
        if (weak) {
            weak->focusTimer().setCustomMinutes(text);
            weak->focusTimer().selectCustomDuration();
        }
    });
    // Up and Down step the length as the chevrons do, which the keyboard
    // does not stop at.
    m_minutesField->installEventFilter(this);
    stepperRow->addWidget(m_minutesField);
    auto* unit = new QLabel(QStringLiteral("min"), plate);
    unit->setObjectName(QStringLiteral("notchCustomMinutesUnit"));
    WindowStyle::apply(unit, TextStyle::caption2, TextRole::secondary);
    stepperRow->addWidget(unit);
    auto* chevrons = new QVBoxLayout;
    chevrons->setSpacing(0);
    auto* up = chevron(QStringLiteral("chevron.up"), QStringLiteral("notchCustomMinutesIncrement"), plate);
    auto* down = chevron(QStringLiteral("chevron.down"), QStringLiteral("notchCustomMinutesDecrement"), plate);
    connect(up, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->focusTimer().adjustCustomMinutes(5);
        }
    });
    connect(down, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->focusTimer().adjustCustomMinutes(-5);
        }
    });
    chevrons->addWidget(up);
    chevrons->addWidget(down);
    stepperRow->addLayout(chevrons);
    plate->setFixedHeight(30);
    plate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(plate);
    row->addStretch();

    m_startButton = new WindowButton(QStringLiteral("Start"), WindowButton::Kind::prominent, this);
    m_startButton->setObjectName(QStringLiteral("notchFocusSetupStartButton"));
    m_startButton->setAccessibleName(QStringLiteral("Begin focus session"));
    m_startButton->setControlSize(WindowButton::ControlSize::large);
    NotchProminentButtonModifier::apply(m_startButton);
    connect(m_startButton, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            // The date is read at the click, not when the form is built.
            weak->startFocus(weak->currentDate());
        }
    });
    // Anywhere in the panel while the form shows; Return alone does nothing.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, m_startButton, [this] {
        if (m_startButton->isEnabled()) {
            // Going through click() gives the shortcut and the button one and the same handler.
            m_startButton->click();
        }
    });
    row->addWidget(m_startButton);
    column->addLayout(row);
    // The form stands at the top of whatever height it is given.
    column->addStretch(1);

    // The loop compiles only while these signals share one signature; a signal with other
    // parameters needs a connect call of its own.
    for (auto signal : {&FocusTimerModel::sessionNameChanged, &FocusTimerModel::presetMinutesChanged,
                        &FocusTimerModel::selectionChanged, &FocusTimerModel::customMinutesChanged}) {
        connect(&timer, signal, this, &FocusSetupView::refresh);
    }
    // Slots run in the order they were connected, so for this signal refresh() comes first and
    // still meets the old pills. That does no harm, as the new ones set their own state when they
    // are made.
    connect(&timer, &FocusTimerModel::presetMinutesChanged, this, &FocusSetupView::rebuildPills);
    // Called this late because the tab chain it builds includes the minutes field and Start, which
    // have to exist by then.
    rebuildPills();
    connect(qApp, &QApplication::focusChanged, this, &FocusSetupView::focusChanged);
    refresh();
}

// The child widgets are deleted in the base class destructor, when m_appController is already
// gone, so a focus change at that point must not reach focusChanged().
FocusSetupView::~FocusSetupView()
{
    // The fields lose the keyboard while the base class tears them down;
    // this view no longer hears about it.
    disconnect(qApp, nullptr, this, nullptr);
}

// Replaces the pills with one for each preset the timer now has, then renews the tab chain, since
// the old one ran through the discarded pills.
void FocusSetupView::rebuildPills()
{
    auto* pillRow = m_pills->layout();
    while (QLayoutItem* item = pillRow->takeAt(0)) {
        if (QWidget* pill = item->widget()) {
            // Deletion waits for the event loop, so a pill survives a rebuild that runs inside its
            // own click. Until then it is still a child of m_pills, and being hidden is what makes
            // refresh() skip it.
            pill->hide();
            pill->deleteLater();
        }
        // takeAt() hands the item over to the caller; deleting it does not delete the pill.
        delete item;
    }
    FocusTimerModel& timer = m_appController->focusTimer();
    const QPointer<AppController> weak(m_appController);
    int position = 0;
    for (const qint64 minutes : timer.presetMinutes()) {
        const bool selected = !timer.selection().isCustom && timer.selection().presetMinutes == minutes;
        auto* pill = new FocusPresetPill(minutes, selected, m_pills);
        // The names count positions from 1, not minutes: the first pill is notchFocusPreset1
        // whatever its length.
        pill->setObjectName(QStringLiteral("notchFocusPreset%1").arg(++position));
        connect(pill, &QAbstractButton::clicked, this, [weak, minutes] {
            if (weak) {
                weak->focusTimer().selectPreset(minutes);
            }
        });
        pillRow->addWidget(pill);
    }
    // Tab follows the form as it reads: name, lengths, custom minutes, Start.
    QList<QWidget*> order{m_nameField};
    for (int i = 0; i < pillRow->count(); ++i) {
        order << pillRow->itemAt(i)->widget();
    }
    order << m_minutesField << m_startButton;
    WindowStyle::chainTabOrder(order);
}

// Takes only the bare arrow keys and returns true for them, so the field never sees them. With a
// modifier held, or from the numeric keypad, they pass through as usual. A held key repeats its
// press and so keeps stepping by 5.
bool FocusSetupView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_minutesField && event->type() == QEvent::KeyPress && m_appController) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            m_appController->focusTimer().adjustCustomMinutes(key->key() == Qt::Key_Up ? 5 : -5);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusSetupView::refresh()
{
    if (!m_appController) {
        return;
    }
    FocusTimerModel& timer = m_appController->focusTimer();
    // setText() moves the cursor to the end, so a field whose text already matches is left alone.
    // This lets the user type in the middle of a name while each keystroke comes back as a signal
    // from the timer.
    if (m_nameField->text() != timer.sessionName()) {
        m_nameField->setText(timer.sessionName());
    }
    if (m_minutesField->text() != timer.customMinutes()) {
        m_minutesField->setText(timer.customMinutes());
    }
    int position = 0;
    for (auto* pill : m_pills->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Replaced pills that still await deletion must not use up a position, or the live ones
        // would be compared with the wrong presets. isHidden() stays false for a pill when only
        // the panel around it is hidden.
        if (pill->isHidden()) {
            continue;
        }
        // Pills and presets are matched by position, as rebuildPills() made them in the list's
        // order. If the list has become shorter, value() gives 0 rather than reading past its end.
        const qint64 minutes = timer.presetMinutes().value(position++);
        const bool selected = !timer.selection().isCustom && timer.selection().presetMinutes == minutes;
        pill->setChecked(selected);
        pill->setProperty("accessibilityTraits", selected ? QStringLiteral("selected") : QString());
    }
    const bool custom = timer.selection().isCustom;
    // The cast holds because the constructor stores nothing but a StepperPlate in m_stepper.
    static_cast<StepperPlate*>(m_stepper)->selected = custom;
    m_stepper->setProperty("isSelected", custom);
    m_stepper->update();
    // Empty when the custom text yields no length. Start is then disabled, as it is for 0, while a
    // preset of 25 enables it.
    const std::optional<qint64> minutes = custom ? timer.customMinutesValue()
                                                 : std::optional<qint64>(timer.selection().presetMinutes);
    m_startButton->setEnabled(minutes && fitsInSeconds(*minutes));
}

// Reports to the controller only when text entry as a whole begins or ends. Going from the name to
// the minutes updates m_focusedField but reports nothing, since both are text entry; going from
// the minutes to a pill reports false.
void FocusSetupView::focusChanged()
{
    // The panel giving up the keyboard (another window activated, or the
    // panel closing) leaves the form's own focus as it was.
    if (QApplication::activeWindow() != window()) {
        return;
    }
    std::optional<FocusSetupField> field;
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_nameField) {
        field = FocusSetupField::sessionName;
    } else if (focus == m_minutesField) {
        field = FocusSetupField::customMinutes;
    }
    if (field == m_focusedField) {
        return;
    }
    const bool wasActive = m_focusedField.has_value();
    // Stored before the controller is told, so that focusedField() already gives the new answer to
    // whatever that call sets off.
    m_focusedField = field;
    if (m_appController && window()->isVisible() && wasActive != field.has_value()) {
        m_appController->setTextEntryActive(field.has_value());
    }
}

void FocusSetupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appController || !m_appController->shouldAutofocusFocusSetup()) {
        return;
    }
    // The request counts for one showing, so it is used up here even if the field does not get the
    // keyboard in the end.
    m_appController->clearFocusSetupAutofocus();
    QPointer<QLineEdit> field(m_nameField);
    // The show event comes just before the form is on screen, so taking the focus waits for the
    // next turn of the event loop. The field may be gone or hidden again by then, hence the
    // checks.
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible()) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Forgets the field, so that the next showing starts without text entry. If it were kept, focusing
// the same field again would look like no change and the controller would not be told.
void FocusSetupView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_focusedField.reset();
    // Only leaving a shown panel counts; a panel that goes away reports nothing.
    if (m_appController && window()->isVisible()) {
        m_appController->setTextEntryActive(false);
    }
}

}  // namespace lirva
