/*
 * Builds the scrolling focus page: a setup block for name and duration, a card that follows the
 * timer's phase, and a short list of past sessions. Edits and clicks go out to the controller and
 * its timer, whose signals come back to methods that copy the model into the widgets. The rebuild
 * methods replace widgets, while the update methods refill those that stand. The constructor
 * creates the fixed widgets before it connects signals and runs the first rebuilds, because these
 * reach across the whole page.
 */
#include "Focus/Views/MainWindowFocusView.hpp"

#include "App/AppController.hpp"
#include "Focus/Views/EndFocusButton.hpp"
#include "Focus/Views/RecentSessionRow.hpp"
#include "Focus/Views/ReviewInboxButton.hpp"
#include "Focus/Views/SessionHistoryView.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/PageColumn.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/SectionHeading.hpp"
#include "Window/Views/SurfaceCard.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lirva {
namespace {

constexpr int recentSessionCount = 3;

// Leaves out the record still marked isCurrent, so the session in progress does not show up among
// the past ones. The limit keeps the query as short as the list that displays it.
FetchDescriptor<FocusSession> pastSessionsNewestFirst()
{
    FetchDescriptor<FocusSession> descriptor;
    descriptor.predicate = Predicate::equal(QStringLiteral("isCurrent"), false);
    descriptor.sortBy = {{QStringLiteral("updatedAt"), false}};
    descriptor.fetchLimit = recentSessionCount;
    return descriptor;
}

/// The custom-minutes field and its unit, drawn as one more duration chip.
class CustomMinutesBox : public QFrame {
public:
    explicit CustomMinutesBox(QWidget* parent)
        : QFrame(parent)
    {
        setFixedHeight(ChipToggle::chipHeight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    // Draws through ChipToggle's own background routine, so the box follows any change to the look
    // of the preset chips. The opacity is set before that call because it affects only what is
    // painted afterwards.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!isEnabled()) {
            painter.setOpacity(WindowStyle::disabledOpacity);
        }
        ChipToggle::paintBackground(painter, QRectF(rect()), WindowStyle::enabledColors(this), m_selected, false);
    }

private:
    bool m_selected = false;
};

/// The scrolled page: it keeps the height its content asks for, so a long
/// page scrolls instead of squeezing its rows.
class ScrollPage : public QWidget {
public:
    using QWidget::QWidget;

    // A resizable scroll area fits its page to the viewport but not below this minimum. Returning
    // the full preferred height makes the area scroll once the viewport is shorter, while the
    // width may still shrink to what the layout allows.
    QSize minimumSizeHint() const override
    {
        return QSize(QWidget::minimumSizeHint().width(), sizeHint().height());
    }
};

void setSecondaryCaption(QLabel* label)
{
    WindowStyle::apply(label, TextStyle::caption, QFont::DemiBold, TextRole::secondary);
}

// The line is a one-pixel widget filled with its own Window colour, so it needs no paint code. The
// colour is worked out from the parent's palette once, when the divider is made.
QFrame* makeDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette colors = divider->palette();
    colors.setColor(QPalette::Window, ColorPalette::primary(parent->palette(), 0.08));
    divider->setPalette(colors);
    return divider;
}

}  // namespace

MainWindowFocusView::MainWindowFocusView(AppController& appController, ModelContext& modelContext, QWidget* parent)
    : QScrollArea(parent)
    , m_appController(appController)
    , m_modelContext(modelContext)
    , m_sessions(modelContext, pastSessionsNewestFirst())
{
    setObjectName(QStringLiteral("mainFocusPage"));
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WindowStyle::styleScrollArea(this);
    // The page is no Tab stop of its own: Tab goes to its first control,
    // and the area scrolls to each control the focus reaches.
    setFocusPolicy(Qt::NoFocus);

    auto* page = new ScrollPage(this);
    const PageColumn layout = PageColumn::install(page, 22, QSizePolicy::Preferred);
    m_centring = layout.centring;
    QWidget* column = layout.column;
    m_column = layout.stack;

    m_column->addWidget(new PageHeader(QStringLiteral("Focus"), QStringLiteral("mainFocusPageTitle"), nullptr, column));

    m_setupBlock = makeSetupBlock();
    m_column->addWidget(m_setupBlock);

    m_stateCard = new SurfaceCard(nullptr, column);
    m_stateCard->setObjectName(QStringLiteral("mainFocusStateCard"));
    m_column->addWidget(m_stateCard);

    auto* history = new QWidget(column);
    auto* historyLayout = new QVBoxLayout(history);
    historyLayout->setContentsMargins(0, 4, 0, 0);
    historyLayout->setSpacing(6);
    m_historyHeading = new SectionHeading(QStringLiteral("Session history"), QStringLiteral("View all \u2192"),
                                          [this] { setHistoryPresented(true); }, history);
    m_historyHeading->setObjectName(QStringLiteral("mainSessionHistoryButton"));
    historyLayout->addWidget(m_historyHeading);

    m_historyError = new QLabel(history);
    m_historyError->setObjectName(QStringLiteral("mainFocusHistoryError"));
    m_historyError->setTextFormat(Qt::PlainText);
    m_historyError->setWordWrap(true);
    WindowStyle::apply(m_historyError, TextStyle::caption, TextRole::destructive);
    historyLayout->addWidget(m_historyError);

    m_recentList = new QWidget(history);
    m_recentLayout = new QVBoxLayout(m_recentList);
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(0);
    historyLayout->addWidget(m_recentList);
    m_column->addWidget(history);
    // The stretch takes the spare height of a tall window, so the blocks above stay together at
    // the top.
    m_column->addStretch(1);

    // The page's layout is installed before this call, as QScrollArea requires, and the area owns
    // the page from here on.
    setWidget(page);
    // The page lies on the window's own background.
    page->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &MainWindowFocusView::reserveScrollBarSpace);
    reserveScrollBarSpace();

    FocusTimerModel& timer = m_appController.focusTimer();
    // The card is replaced only on a change of state; the other timer signals refill what is
    // already there. updateSetup runs as well because the state decides whether the setup block
    // can be edited.
    connect(&timer, &FocusTimerModel::stateChanged, this, [this] {
        rebuildStateCard();
        updateSetup();
    });
    connect(&timer, &FocusTimerModel::sessionNameChanged, this, [this] {
        updateSetup();
        updateStateCard();
    });
    // New chips must exist before updateSetup runs, since that is what marks the chip matching the
    // current selection.
    connect(&timer, &FocusTimerModel::presetMinutesChanged, this, [this] {
        rebuildPresetChips();
        updateSetup();
    });
    // Both signals can change the chosen duration, so the chips and custom field are refreshed
    // along with the idle card's preview and its Start button.
    for (auto signal : {&FocusTimerModel::selectionChanged, &FocusTimerModel::customMinutesChanged}) {
        connect(&timer, signal, this, [this] {
            updateSetup();
            updateStateCard();
        });
    }
    // A tick of the clock only rewrites text on the existing card. The buttons stay, and with them
    // the keyboard focus and an open End Session question.
    connect(&timer, &FocusTimerModel::remainingSecondsChanged, this, &MainWindowFocusView::updateStateCard);
    connect(&m_appController, &AppController::focusHistoryErrorMessageChanged, this,
            &MainWindowFocusView::updateHistoryError);
    // onChange is a plain callback, not a Qt connection, so Qt does not drop it when the view
    // goes. The destructor clears it for that reason.
    m_sessions.onChange = [this] { rebuildRecentSessions(); };

    rebuildPresetChips();
    rebuildStateCard();
    updateSetup();
    updateHistoryError();
    rebuildRecentSessions();
}

// Lists the controls in the order they are read on the page: name, clear button, preset chips,
// custom minutes, card, history. Qt puts a newly created widget at the end of the window's focus
// chain, so this must run again whenever controls are replaced. It needs the card and the history
// heading to exist, which is why the constructor makes both before its first rebuild.
void MainWindowFocusView::updateTabOrder()
{
    QList<QWidget*> order{m_nameField, m_clearNameButton};
    for (ChipToggle* chip : m_presetChips) {
        order << chip;
    }
    order << m_customField;
    order << WindowStyle::tabStops(m_stateCard);
    order << WindowStyle::tabStops(m_historyHeading->parentWidget());
    WindowStyle::chainTabOrder(order);
}

MainWindowFocusView::~MainWindowFocusView()
{
    // Members are destroyed after this body has run. Clearing the callback first keeps a late
    // change from calling rebuildRecentSessions on a view that is partly gone.
    m_sessions.onChange = nullptr;
}

// Minutes are not split into hours: 1500 seconds gives "25:00", 5400 gives "90:00" and 65 gives
// "01:05". Without a duration the dashes stand in for the time.
QString MainWindowFocusView::previewText(std::optional<qint64> durationSeconds)
{
    if (!durationSeconds) {
        return QStringLiteral("--:--");
    }
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(*durationSeconds / 60),
                             static_cast<long long>(*durationSeconds % 60));
}

// Returns a block without a parent; adding it to the page's column gives it one. The fields are
// left empty here and get their contents from updateSetup, so the model stays the one source of
// what they show.
QWidget* MainWindowFocusView::makeSetupBlock()
{
    auto* block = new QWidget();
    block->setObjectName(QStringLiteral("mainFocusSetup"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* nameLabel = new QLabel(QStringLiteral("What are you focusing on?"), block);
    setSecondaryCaption(nameLabel);
    layout->addWidget(nameLabel);

    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    m_nameField = new QLineEdit(block);
    m_nameField->setObjectName(QStringLiteral("mainFocusNameField"));
    m_nameField->setAccessibleName(QStringLiteral("What are you focusing on?"));
    m_nameField->setPlaceholderText(QStringLiteral("Write portfolio case study"));
    WindowStyle::styleTextField(m_nameField);
    nameLabel->setBuddy(m_nameField);
    // textEdited fires for typing but not for setText, so updateSetup can write the model's name
    // into the field without sending it back to the model.
    connect(m_nameField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_appController.focusTimer().setSessionName(text); });
    nameRow->addWidget(m_nameField, 1);
    m_clearNameButton = new WindowButton(QString(), WindowButton::Kind::plain, block);
    m_clearNameButton->setObjectName(QStringLiteral("mainFocusNameClearButton"));
    m_clearNameButton->setAccessibleName(QStringLiteral("Clear"));
    m_clearNameButton->setSymbol(QStringLiteral("xmark.circle.fill"));
    m_clearNameButton->setTextRole(TextRole::tertiary);
    m_clearNameButton->setTextStyle(TextStyle::title3);
    // A page opened from the keyboard lands past it: one key press would
    // erase the name.
    WindowStyle::setKeepsKeyboardLandingOff(m_clearNameButton);
    // The button changes only the model. The field empties and the button hides when
    // sessionNameChanged leads to updateSetup.
    connect(m_clearNameButton, &QAbstractButton::clicked, this,
            [this] { m_appController.focusTimer().setSessionName(QString()); });
    nameRow->addWidget(m_clearNameButton);
    layout->addLayout(nameRow);

    auto* durationLabel = new QLabel(QStringLiteral("Session duration"), block);
    setSecondaryCaption(durationLabel);
    layout->addSpacing(6);
    layout->addWidget(durationLabel);

    m_durationPicker = new QWidget(block);
    m_durationPicker->setObjectName(QStringLiteral("mainFocusDurationPicker"));
    m_durationPicker->setAccessibleName(QStringLiteral("Session duration"));
    m_chipRow = new QHBoxLayout(m_durationPicker);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(8);

    auto* box = new CustomMinutesBox(m_durationPicker);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 0, 8, 0);
    boxLayout->setSpacing(5);
    m_customField = new QLineEdit(box);
    m_customField->setObjectName(QStringLiteral("mainCustomMinutesField"));
    m_customField->setAccessibleName(QStringLiteral("Custom minutes"));
    m_customField->setPlaceholderText(QStringLiteral("30"));
    m_customField->setFixedWidth(44);
    m_customField->setAlignment(Qt::AlignCenter);
    m_customField->setFont(WindowStyle::font(TextStyle::caption, QFont::Medium));
    WindowStyle::styleInlineField(m_customField);
    // Typing in the field also chooses the custom duration, so no separate click is needed. The
    // text is handed over before the choice is made, so whatever reacts to the choice finds the
    // new minutes in the timer.
    connect(m_customField, &QLineEdit::textEdited, this, [this](const QString& text) {
        FocusTimerModel& timer = m_appController.focusTimer();
        timer.setCustomMinutes(text);
        timer.selectCustomDuration();
    });
    boxLayout->addWidget(m_customField);
    auto* unit = new QLabel(QStringLiteral("min"), box);
    WindowStyle::apply(unit, TextStyle::caption, TextRole::secondary);
    boxLayout->addWidget(unit);
    m_customBox = box;
    m_chipRow->addWidget(box);
    // The box and this stretch are the fixed end of the row. rebuildPresetChips inserts its chips
    // from index 0, which puts them to the left of both.
    m_chipRow->addStretch(1);
    layout->addWidget(m_durationPicker);
    return block;
}

// Replaces all chips with one for each of the timer's preset minutes. The new chips are not marked
// as selected here, so callers must follow with updateSetup.
void MainWindowFocusView::rebuildPresetChips()
{
    for (ChipToggle* chip : m_presetChips) {
        m_chipRow->removeWidget(chip);
        // The chip leaves the page at once, but its deletion waits for the event loop, so a chip
        // whose click handler is still running is not freed under it.
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    m_presetChips.clear();
    int position = 0;
    for (const qint64 minutes : m_appController.focusTimer().presetMinutes()) {
        auto* chip = new ChipToggle(QStringLiteral("%1 min").arg(minutes), false,
                                    QStringLiteral("mainFocusPreset%1").arg(minutes),
                                    [this, minutes] { m_appController.focusTimer().selectPreset(minutes); },
                                    m_durationPicker);
        // updateSetup reads this property to tell which chip belongs to the selected preset, so
        // the name must be the same in both places.
        chip->setProperty("presetMinutes", minutes);
        // With presets of 15, 25 and 50 minutes the chips take positions 0, 1 and 2, and the
        // custom box moves to 3.
        m_chipRow->insertWidget(position++, chip);
        m_presetChips.push_back(chip);
    }
    updateTabOrder();
}

// Copies the timer's name, selection and custom minutes into the setup block. It can be called at
// any time and as often as needed, because it changes no model value.
void MainWindowFocusView::updateSetup()
{
    FocusTimerModel& timer = m_appController.focusTimer();
    const TimerState state = timer.state();
    // Name and duration can be edited before a session and after a completed one. While the timer
    // runs or is paused the whole block is disabled, including the clear button and the chips.
    m_setupBlock->setEnabled(state == TimerState::idle || state == TimerState::completed);

    // setText moves the cursor to the end, so writing an unchanged name would throw the cursor
    // there while the user types in the middle of the text. The custom field below is guarded for
    // the same reason.
    if (m_nameField->text() != timer.sessionName()) {
        m_nameField->setText(timer.sessionName());
    }
    // Away from the keyboard a long name shows its beginning.
    if (!m_nameField->hasFocus()) {
        m_nameField->setCursorPosition(0);
    }
    m_clearNameButton->setVisible(!timer.sessionName().isEmpty());

    const FocusDurationSelection& selection = timer.selection();
    for (ChipToggle* chip : m_presetChips) {
        // The preset number counts only while the selection is not custom. With isCustom true and
        // presetMinutes at 25, the 25-minute chip is off and only the custom box is marked.
        chip->setSelected(!selection.isCustom && selection.presetMinutes == chip->property("presetMinutes").toLongLong());
    }
    // The cast holds because makeSetupBlock stores nothing but a CustomMinutesBox in m_customBox.
    // The type is local to this file and has no Q_OBJECT, so qobject_cast could not be used.
    static_cast<CustomMinutesBox*>(m_customBox)->setSelected(selection.isCustom);
    // Repeats the selection as a dynamic property, which can be read from a plain QWidget without
    // knowing the box's type.
    m_customBox->setProperty("isSelected", selection.isCustom);
    if (m_customField->text() != timer.customMinutes()) {
        m_customField->setText(timer.customMinutes());
    }
}

// There are three cards for four states, since running and paused share one. A change within the
// same card, such as running to paused, only refills it, so the Pause button the user just pressed
// survives and keeps the focus. On the first call m_cardState is empty, so a card is built in any
// case.
void MainWindowFocusView::rebuildStateCard()
{
    const TimerState state = m_appController.focusTimer().state();
    const bool active = state == TimerState::running || state == TimerState::paused;
    const bool wasActive = m_cardState && (*m_cardState == TimerState::running || *m_cardState == TimerState::paused);
    if (m_cardState == state || (active && wasActive)) {
        m_cardState = state;
        updateStateCard();
        return;
    }
    m_cardState = state;
    // The control the user worked (Start, End Session or its question, Start
    // Another) goes with the card: the keyboard moves to the new card's main
    // control in the same place, not on to whatever Tab finds next.
    const QWidget* focused = window()->focusWidget();
    // The window's focus widget is remembered even while another window is active, so this also
    // works when the change comes from the End Session question.
    const bool keyboardInCard = focused && m_stateCard->isAncestorOf(focused);
    if (keyboardInCard) {
        // The card itself holds the focus while its content is exchanged. Otherwise Qt would pass
        // it to the next control in the chain when the old button goes.
        m_stateCard->setFocus(Qt::OtherFocusReason);
    }
    // These point into the old content. They are cleared before the new card is built because each
    // card sets only those it has: the completed card, for instance, has no countdown and no Start
    // button.
    m_countdown = nullptr;
    m_sessionTitle = nullptr;
    m_startButton = nullptr;
    m_primaryButton = nullptr;
    QWidget* content = nullptr;
    QWidget* mainControl = nullptr;
    if (state == TimerState::idle) {
        content = makeIdleCard();
        mainControl = m_startButton;
    } else if (active) {
        content = makeActiveCard();
        mainControl = m_primaryButton;
    } else {
        content = makeCompletedCard();
        // The completed card stores no pointer to its button, so it is looked up by object name.
        // Renaming the button in makeCompletedCard must be matched here, or the focus would stay
        // on the card.
        mainControl = content->findChild<QWidget*>(QStringLiteral("mainStartAgainButton"));
    }
    m_stateCard->setContent(content);
    updateStateCard();
    updateTabOrder();
    // Focus is given last, after updateStateCard has decided whether Start is enabled. Qt ignores
    // setFocus on a disabled widget, so without a valid duration the focus stays on the card.
    if (keyboardInCard && mainControl) {
        mainControl->setFocus(Qt::OtherFocusReason);
    }
}

// Builds the layout only; updateStateCard writes the time and enables the button through
// m_countdown and m_startButton once the card is in place.
QWidget* MainWindowFocusView::makeIdleCard()
{
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(12);

    auto* countdown = new TabularDigitsLabel(content);
    countdown->setObjectName(QStringLiteral("mainFocusCountdown"));
    countdown->setAccessibleName(QStringLiteral("Selected focus duration"));
    AccessibleControl::describe(countdown, QAccessible::StaticText);
    WindowStyle::apply(countdown, TextStyle::countdown);
    row->addWidget(countdown, 0, Qt::AlignBottom);
    row->addStretch(1);

    m_startButton = new WindowButton(QStringLiteral("Start Focus"), WindowButton::Kind::prominent, content);
    m_startButton->setObjectName(QStringLiteral("mainStartFocusButton"));
    m_startButton->setAccessibleName(QStringLiteral("Start Focus"));
    m_startButton->setSymbol(QStringLiteral("play.fill"));
    m_startButton->setControlSize(WindowButton::ControlSize::large);
    // The shortcut belongs to the button, so it works only while the idle card is up and Start is
    // enabled.
    m_startButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_startButton->setToolTip(QStringLiteral("Start Focus (Ctrl+Return)"));
    connect(m_startButton, &QAbstractButton::clicked, this,
            [this] { m_appController.startFocus(m_appController.currentDate()); });
    row->addWidget(m_startButton, 0, Qt::AlignBottom);
    m_countdown = countdown;
    return content;
}

// Serves both running and paused. The title, the time and the face of the main button are left for
// updateStateCard, so a pause or resume needs no new widgets.
QWidget* MainWindowFocusView::makeActiveCard()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(16);

    m_sessionTitle = new QLabel(content);
    m_sessionTitle->setObjectName(QStringLiteral("mainFocusSessionTitle"));
    m_sessionTitle->setTextFormat(Qt::PlainText);
    m_sessionTitle->setAlignment(Qt::AlignHCenter);
    m_sessionTitle->setWordWrap(true);
    WindowStyle::apply(m_sessionTitle, TextStyle::title3, QFont::Medium);
    column->addWidget(m_sessionTitle);

    auto* countdown = new TabularDigitsLabel(content);
    countdown->setObjectName(QStringLiteral("mainFocusCountdown"));
    countdown->setAccessibleName(QStringLiteral("Remaining focus time"));
    AccessibleControl::describe(countdown, QAccessible::StaticText);
    countdown->setAlignment(Qt::AlignHCenter);
    WindowStyle::apply(countdown, TextStyle::countdown);
    column->addWidget(countdown, 0, Qt::AlignHCenter);
    m_countdown = countdown;

    auto* controls = new QHBoxLayout();
    controls->setSpacing(10);
    controls->addStretch(1);
    auto* addTime = new WindowButton(QStringLiteral("+5 min"), WindowButton::Kind::bordered, content);
    addTime->setObjectName(QStringLiteral("mainAddFocusTimeButton"));
    addTime->setAccessibleName(QStringLiteral("+5 min"));
    // The amount is in seconds: 300 is the 5 minutes on the label, and the two must be changed
    // together.
    connect(addTime, &QAbstractButton::clicked, this,
            [this] { m_appController.addFocusTime(300, m_appController.currentDate()); });
    controls->addWidget(addTime);

    m_primaryButton = new WindowButton(QStringLiteral("Pause"), WindowButton::Kind::prominent, content);
    m_primaryButton->setObjectName(QStringLiteral("mainFocusPrimaryActionButton"));
    connect(m_primaryButton, &QAbstractButton::clicked, this, [this] {
        const QDateTime now = m_appController.currentDate();
        // The state is read at the click, not when the card is built, because the same button
        // stays through every pause and resume.
        if (m_appController.focusTimer().state() == TimerState::paused) {
            m_appController.resumeFocus(now);
        } else {
            m_appController.pauseFocus(now);
        }
    });
    controls->addWidget(m_primaryButton);
    controls->addWidget(new EndFocusButton(m_appController, content));
    controls->addStretch(1);
    column->addLayout(controls);
    return content;
}

QWidget* MainWindowFocusView::makeCompletedCard()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(14);

    // The new content has no parent yet and so no palette from the page. The colour is taken from
    // the card it will be placed in.
    const QColor accent = ColorPalette::windowAccent(ColorPalette::appearance(m_stateCard->palette()));
    column->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 42, accent, content), 0,
                      Qt::AlignHCenter);

    auto* message = new QLabel(QStringLiteral("Focus complete"), content);
    message->setObjectName(QStringLiteral("completionMessage"));
    message->setAlignment(Qt::AlignHCenter);
    WindowStyle::apply(message, TextStyle::title2, QFont::DemiBold);
    column->addWidget(message);

    m_sessionTitle = new QLabel(content);
    m_sessionTitle->setObjectName(QStringLiteral("mainFocusSessionTitle"));
    m_sessionTitle->setTextFormat(Qt::PlainText);
    m_sessionTitle->setAlignment(Qt::AlignHCenter);
    m_sessionTitle->setWordWrap(true);
    WindowStyle::apply(m_sessionTitle, TextStyle::body, TextRole::secondary);
    column->addWidget(m_sessionTitle);

    auto* again = new WindowButton(QStringLiteral("Start Another"), WindowButton::Kind::prominent, content);
    again->setObjectName(QStringLiteral("mainStartAgainButton"));
    again->setAccessibleName(QStringLiteral("Start Another"));
    // This starts nothing by itself: it makes the same endFocus call as End Session. The next card
    // appears when the timer reports its new state.
    connect(again, &QAbstractButton::clicked, this, [this] { m_appController.endFocus(); });
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addWidget(new ReviewInboxButton(m_appController, QStringLiteral("Review captured thoughts"), content), 0,
                      Qt::AlignHCenter);
    return content;
}

// Fills the card that stands from the timer. The pointer checks matter when a signal arrives after
// the timer's state has moved on but before the card is rebuilt: with the idle card still up and
// the timer running, m_sessionTitle and m_primaryButton are null and only the countdown is
// written.
void MainWindowFocusView::updateStateCard()
{
    const FocusTimerModel& timer = m_appController.focusTimer();
    switch (timer.state()) {
    case TimerState::idle: {
        const auto duration = timer.selectedDurationSeconds();
        if (m_countdown) {
            const QString text = previewText(duration);
            m_countdown->setText(text);
            // The accessible name says what the number means and stays fixed, so the changing time
            // is passed on as the value.
            AccessibleControl::setValue(m_countdown, text);
        }
        if (m_startButton) {
            // Without a usable duration the preview shows "--:--" and Start cannot be pressed.
            m_startButton->setEnabled(duration.has_value());
        }
        break;
    }
    case TimerState::running:
    case TimerState::paused: {
        if (m_sessionTitle) {
            m_sessionTitle->setText(timer.sessionTitle());
        }
        if (m_countdown) {
            const QString text = m_appController.remainingFocusTimeText();
            m_countdown->setText(text);
            AccessibleControl::setValue(m_countdown, text);
        }
        if (m_primaryButton) {
            const QString title = timer.state() == TimerState::paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
            m_primaryButton->setText(title);
            m_primaryButton->setAccessibleName(title);
            m_primaryButton->setSymbol(timer.state() == TimerState::paused ? QStringLiteral("play.fill")
                                                                           : QStringLiteral("pause.fill"));
        }
        break;
    }
    case TimerState::completed:
        if (m_sessionTitle) {
            m_sessionTitle->setText(timer.sessionTitle());
        }
        break;
    }
}

// Empties the list and then shows exactly one of three things: the read error, the placeholder or
// the rows.
void MainWindowFocusView::rebuildRecentSessions()
{
    while (QLayoutItem* item = m_recentLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A row's own menu may be what changed the store.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting the item does not delete the
        // widget it held. Both therefore have to be released separately.
        delete item;
    }
    // A failed fetch keeps the last results: show the failure, not them.
    if (const auto& error = m_sessions.error()) {
        m_recentLayout->addWidget(makeReadError(error->description()));
        return;
    }
    const auto& sessions = m_sessions.results();
    if (sessions.empty()) {
        auto* placeholder = new QLabel(QStringLiteral("Completed sessions will appear here."), m_recentList);
        placeholder->setObjectName(QStringLiteral("mainRecentSessionsPlaceholder"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setContentsMargins(0, 18, 0, 18);
        WindowStyle::apply(placeholder, TextStyle::body, TextRole::secondary);
        m_recentLayout->addWidget(placeholder);
        return;
    }
    // The list is capped here too, so it does not depend on the fetch limit alone. A divider goes
    // before each row but the first: three sessions give three rows and two dividers, one session
    // gives no divider.
    const std::size_t count = std::min<std::size_t>(recentSessionCount, sessions.size());
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) {
            m_recentLayout->addWidget(makeDivider(m_recentList));
        }
        m_recentLayout->addWidget(new RecentSessionRow(m_appController, sessions[index], m_recentList));
    }
    // Only the rows bring new controls. The error and the placeholder are made of labels, so their
    // early returns can skip this.
    updateTabOrder();
}

// Shows a fixed headline with the store's own description below it. Plain text format keeps any
// markup characters in that description from being read as rich text.
QWidget* MainWindowFocusView::makeReadError(const QString& description)
{
    auto* block = new QWidget(m_recentList);
    block->setObjectName(QStringLiteral("mainRecentSessionsReadError"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 18, 0, 18);
    layout->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Lirva could not read the session history."), block);
    title->setObjectName(QStringLiteral("mainRecentSessionsReadErrorTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    WindowStyle::apply(title, TextStyle::body, QFont::Medium, TextRole::destructive);
    layout->addWidget(title);
    auto* detail = new QLabel(description, block);
    detail->setObjectName(QStringLiteral("mainRecentSessionsReadErrorDescription"));
    detail->setTextFormat(Qt::PlainText);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    WindowStyle::apply(detail, TextStyle::caption, TextRole::secondary);
    layout->addWidget(detail);
    return block;
}

void MainWindowFocusView::reserveScrollBarSpace()
{
    // The scroll bar takes its width from the page only while it shows, so
    // the page keeps its place when it appears.
    const int reserved = verticalScrollBar()->maximum() > 0 ? 0 : verticalScrollBar()->sizeHint().width();
    m_centring->setContentsMargins(28, 28, 28 + reserved, 28);
}

// Shows the controller's message about the history, separate from the read error inside the list.
// The label is hidden when there is no message, so it takes no space under the heading.
void MainWindowFocusView::updateHistoryError()
{
    const auto& message = m_appController.focusHistoryErrorMessage();
    m_historyError->setText(message.value_or(QString()));
    m_historyError->setVisible(message.has_value());
}

// Opens or closes the history sheet. A request for the state it is already in does nothing, so a
// repeated click opens no second sheet.
void MainWindowFocusView::setHistoryPresented(bool presented)
{
    if (presented == isHistoryPresented()) {
        return;
    }
    if (!presented) {
        // Accepting emits finished, and the handler set up below clears the pointer and announces
        // the change. Closing from here and closing by the user thus take the same path.
        m_historySheet->accept();
        return;
    }
    auto* sheet = new SessionHistoryView(m_modelContext, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The pointer is set before the signal goes out, so a listener that asks for the sheet already
    // finds it.
    m_historySheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the current sheet may clear the pointer; a late finish from an earlier one leaves
        // its successor in place.
        if (m_historySheet == sheet) {
            m_historySheet = nullptr;
            emit historyPresentedChanged();
        }
    });
    emit historyPresentedChanged();
    sheet->open();
}

}  // namespace lirva
