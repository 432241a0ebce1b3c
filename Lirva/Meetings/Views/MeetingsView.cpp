/*
 * Switches one page between an explanation, the meeting list and a single meeting's detail, under
 * an error banner and a storage notice. Navigation, preference changes and changes in the store
 * lead to updateContent, which picks what to show from the engine, the preference, the number of
 * meetings and the current selection. The explanation and the list are kept once made, while a
 * detail is built for its meeting and dropped on leaving. Swapping pages would leave the keyboard
 * focus to chance, so a swap first notes whether the page holds it, releases it from the old
 * content and places it in the new. An application-wide event filter records whether a pointer set
 * off the swap, which decides how the focus is given.
 */
#include "Meetings/Views/MeetingsView.hpp"

#include "App/AppController.hpp"
#include "Meetings/Views/MeetingDetailView.hpp"
#include "Meetings/Views/MeetingListView.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/PageColumn.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace lirva {

// Both references are stored, so the controller and the model context must outlive the page. Only
// the explanation is built here; the list and the detail are made by updateContent when needed.
// The banner, the notice and the explanation must exist before the first updates at the end, which
// write to them.
MeetingsView::MeetingsView(AppController& appController, ModelContext& modelContext,
                           std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_modelContext(modelContext)
    , m_openSettings(std::move(openSettings))
{
    setObjectName(QStringLiteral("mainMeetingsPage"));
    // A click on the page takes the keyboard, so Escape reaches it.
    setFocusPolicy(Qt::ClickFocus);

    // A column at the top centre of the page.
    const PageColumn page = PageColumn::install(this, 18, QSizePolicy::Expanding);
    QWidget* column = page.column;
    QVBoxLayout* stack = page.stack;
    stack->addWidget(new PageHeader(QStringLiteral("Meetings"), QStringLiteral("mainMeetingsPageTitle"), nullptr, column));
    stack->addWidget(makeBanner());
    stack->addWidget(makeStorageNotice());

    m_content = new QWidget(column);
    m_content->setObjectName(QStringLiteral("meetingsContent"));
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_contentStack = new QStackedLayout(m_content);
    m_message = new ContentUnavailableView(QString(), QString(), QString(), m_content);
    m_messageSettingsButton = new WindowButton(QStringLiteral("Open Settings"), WindowButton::Kind::prominent);
    m_messageSettingsButton->setObjectName(QStringLiteral("meetingsOpenSettingsButton"));
    m_messageSettingsButton->setAccessibleName(QStringLiteral("Open Settings"));
    connect(m_messageSettingsButton, &QAbstractButton::clicked, this, [this] {
        if (m_openSettings) {
            m_openSettings();
        }
    });
    m_message->setAction(m_messageSettingsButton);
    m_contentStack->addWidget(m_message);
    stack->addWidget(m_content, 1);

    MeetingNotesController& meetings = m_appController.meetings();
    connect(&meetings.preferences(), &MeetingNotesPreferences::enabledChanged, this, &MeetingsView::updateContent);
    connect(&meetings, &MeetingNotesController::errorMessageChanged, this, &MeetingsView::updateBanner);
    connect(&meetings, &MeetingNotesController::microphonePermissionChanged, this, &MeetingsView::updateBanner);
    connect(&meetings, &MeetingNotesController::audioUnsavedChanged, this, &MeetingsView::updateStorageNotice);
    connect(&meetings, &MeetingNotesController::waitingMeetingsChanged, this, &MeetingsView::updateStorageNotice);
    // While the page is hidden the request stays with the controller, and showEvent picks it up.
    connect(&meetings, &MeetingNotesController::meetingReviewRequestChanged, this, [this] {
        // A page off screen answers when it comes on screen.
        if (isVisible()) {
            handleReviewRequest();
        }
    });
    // Elapsed time changes while a recording runs; a list that is hidden or not yet built is left
    // alone.
    connect(&meetings, &MeetingNotesController::elapsedSecondsChanged, this, [this] {
        if (m_list && m_list->isVisible()) {
            m_list->refreshDurations();
        }
    });
    // New, changed and deleted meetings: the list follows by itself; the
    // page checks whether any is left and whether the open one still is.
    modelContext.observeChanges<Meeting>(this, [this] { updateContent(); });

    // The signals report later changes only, so the state at construction is read once here.
    updateContent();
    updateStorageNotice();

    // Whether a click or a key led back to the list decides whether the
    // keyboard shows where it lands.
    qApp->installEventFilter(this);
}

// The application object may already be gone when the page is destroyed, and then there is no
// filter to remove.
MeetingsView::~MeetingsView()
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

// Created without a parent; adding it to the page's layout gives it one. It stays hidden until
// updateStorageNotice has something to say.
QWidget* MeetingsView::makeStorageNotice()
{
    m_storageNotice = new QWidget();
    m_storageNotice->setObjectName(QStringLiteral("meetingsStorageNotice"));
    auto* row = new QHBoxLayout(m_storageNotice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, TextRole::secondary, m_storageNotice),
                   0, Qt::AlignTop);
    m_storageNoticeText = new QLabel(m_storageNotice);
    m_storageNoticeText->setObjectName(QStringLiteral("meetingsStorageNoticeMessage"));
    m_storageNoticeText->setTextFormat(Qt::PlainText);
    m_storageNoticeText->setWordWrap(true);
    m_storageNoticeText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WindowStyle::apply(m_storageNoticeText, TextStyle::caption, TextRole::secondary);
    row->addWidget(m_storageNoticeText, 1, Qt::AlignTop);
    m_storageNotice->hide();
    return m_storageNotice;
}

// Serves both the unsaved-audio and the waiting-meetings signals, so the notice and the rows'
// waiting badges are refreshed together. A list that doesn't exist yet is skipped, and
// updateContent hands it the same identifiers when it creates it.
void MeetingsView::updateStorageNotice()
{
    MeetingNotesController& meetings = m_appController.meetings();
    const std::optional<QString> notice = meetings.storageNotice();
    m_storageNoticeText->setText(notice.value_or(QString()));
    m_storageNotice->setVisible(notice.has_value());
    if (m_list) {
        m_list->setWaitingMeetings(meetings.waitingMeetingIDs());
    }
}

QWidget* MeetingsView::makeBanner()
{
    m_banner = new QWidget();
    m_banner->setObjectName(QStringLiteral("meetingsErrorBanner"));
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, TextRole::destructive, m_banner);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName(QStringLiteral("meetingsErrorBannerMessage"));
    // Messages are shown literally, so characters that look like markup in an error don't get
    // rendered.
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    m_bannerText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WindowStyle::apply(m_bannerText, TextStyle::caption, TextRole::destructive);
    row->addWidget(m_bannerText, 1, Qt::AlignTop);

    auto makeButton = [this](const QString& title, const QString& identifier) {
        auto* button = new WindowButton(title, WindowButton::Kind::bordered, m_banner);
        button->setObjectName(identifier);
        button->setAccessibleName(title);
        button->setControlSize(WindowButton::ControlSize::small);
        button->setTextStyle(TextStyle::caption);
        return button;
    };
    m_bannerSettingsButton = makeButton(QStringLiteral("Open Settings"), QStringLiteral("meetingsErrorBannerOpenSettingsButton"));
    connect(m_bannerSettingsButton, &QAbstractButton::clicked, this, [this] {
        if (m_openSettings) {
            m_openSettings();
        }
    });
    row->addWidget(m_bannerSettingsButton, 0, Qt::AlignTop);
    WindowButton* dismiss = makeButton(QStringLiteral("Dismiss"), QStringLiteral("meetingsErrorBannerDismissButton"));
    // Clears the controller's message instead of hiding the banner: with the message still set,
    // the next updateBanner would bring it back.
    connect(dismiss, &QAbstractButton::clicked, this,
            [this] { m_appController.meetings().setErrorMessage(std::nullopt); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    return m_banner;
}

// The result depends on the message, the microphone permission and m_isShowingList, so it runs
// again when one of the first two changes and at the end of each updateContent.
void MeetingsView::updateBanner()
{
    MeetingNotesController& meetings = m_appController.meetings();
    const std::optional<QString>& message = meetings.errorMessage();
    m_bannerText->setText(message.value_or(QString()));
    // Settings helps only with what the microphone stops: a failed save or
    // audio left behind by a deletion is nothing it can change.
    const bool aboutRecording = message
                             && (*message == MeetingNotesController::microphoneRequiredMessage
                                 || message->startsWith(MeetingNotesController::recordingStartFailedPrefix));
    // A failed start with the microphone already granted shows its message without the button;
    // granting the permission while the message is up takes the button away.
    m_bannerSettingsButton->setVisible(aboutRecording
                                       && meetings.microphonePermission() != MeetingPermissionState::granted);
    m_banner->setVisible(m_isShowingList && message.has_value());
}

// Returns null both for an unknown identifier and for a failed read, and callers treat the two
// alike.
std::shared_ptr<Meeting> MeetingsView::listedMeeting(const QUuid& id) const
{
    // The first meeting with this identifier in list order: the store does
    // not keep identifiers unique.
    FetchDescriptor<Meeting> descriptor;
    descriptor.predicate = Meeting::withID(id);
    descriptor.sortBy = {{QStringLiteral("startedAt"), false}};
    descriptor.fetchLimit = 1;
    auto found = m_modelContext.fetch(descriptor);
    return found && !found->empty() ? found->front() : nullptr;
}

// Looked up afresh on each call, so a meeting deleted in the meantime comes back as null instead
// of as a stale object.
std::shared_ptr<Meeting> MeetingsView::selectedMeeting() const
{
    return m_selectedMeetingID ? listedMeeting(*m_selectedMeetingID) : nullptr;
}

void MeetingsView::select(const std::shared_ptr<Meeting>& meeting)
{
    if (!meeting) {
        return;
    }
    // Another meeting takes the detail's place once its typed notes are settled.
    if (m_detail && m_detail->meeting() != meeting && asksBeforeLeaving([this, meeting] { select(meeting); })) {
        // No field has changed yet, so the present detail and selection stand while the question
        // is open. The continuation repeats the whole call.
        return;
    }
    const QUuid id = meeting->id.get();
    m_selectedMeetingID = id;
    m_isShowingList = false;
    // The position is remembered in case the meeting is deleted while open: returnKeyboardToList
    // then uses it to find a neighbouring row. It is empty when no list has been built yet.
    m_selectedIndex = m_list ? m_list->indexOf(meeting) : std::nullopt;
    MeetingNotesController& meetings = m_appController.meetings();
    // Only an announcement of this very meeting is cleared; one for another meeting stays.
    if (meetings.readyMeetingID() == id) {
        meetings.clearReadyMeeting();
    }
    updateContent();
}

// Runs when a request arrives on a visible page and whenever the page is shown, with or without a
// request, so showing the page also refreshes its content.
void MeetingsView::handleReviewRequest()
{
    MeetingNotesController& meetings = m_appController.meetings();
    // The request is consumed even when nothing can be shown for it.
    const std::optional<QUuid> requested = meetings.requestedMeetingID();
    // Cleared before select, which may return early to ask about typed notes; a request still set
    // would be handled again the next time the page is shown.
    meetings.setRequestedMeetingID(std::nullopt);
    if (requested) {
        if (const auto meeting = listedMeeting(*requested)) {
            select(meeting);
            return;
        }
    }
    // An open detail stays open; otherwise the list shows.
    if (!selectedMeeting()) {
        m_isShowingList = true;
    }
    updateContent();
}

// Leaves m_selectedMeetingID set: updateContent ignores it while the flag is on, and
// returnKeyboardToList needs it to find the row of the meeting just left.
void MeetingsView::showList()
{
    m_isShowingList = true;
    updateContent();
}

// True means the detail has taken over and `leave` is in its hands, so the caller must stop.
// False, also the answer when no detail is open, means the caller leaves by itself.
bool MeetingsView::asksBeforeLeaving(std::function<void()> leave)
{
    return m_detail && m_detail->asksBeforeLeaving(std::move(leave));
}

// The order of the cases matters: a missing engine outranks the preference, and the count is
// dereferenced only after the failed read has been ruled out. A selected meeting that can no
// longer be found falls through to the list. Calling this repeatedly is fine, since a page that is
// already right stays in place.
void MeetingsView::updateContent()
{
    MeetingNotesController& meetings = m_appController.meetings();
    if (!meetings.engine()) {
        showMessage(QStringLiteral("meetingsUnsupportedMessage"), QStringLiteral("Meeting Notes isn't available"),
                    QStringLiteral("waveform.slash"),
                    QStringLiteral("Meeting Notes isn't available in this build of Lirva."), false);
    } else if (!meetings.preferences().isEnabled()) {
        showMessage(QStringLiteral("meetingsDisabledMessage"), QStringLiteral("Meeting Notes is off"),
                    QStringLiteral("mic.slash"),
                    QStringLiteral("Turn it on in Settings to record and transcribe your calls."), true);
    } else if (const auto count = m_modelContext.fetchCount(FetchDescriptor<Meeting>{}); !count) {
        showMessage(QStringLiteral("meetingsReadError"), QStringLiteral("Lirva could not read the meetings."),
                    QStringLiteral("exclamationmark.triangle"), count.error().description(), false);
    } else if (*count == 0) {
        showMessage(QStringLiteral("meetingsEmptyMessage"), QStringLiteral("No meetings yet"),
                    QStringLiteral("text.bubble"),
                    QStringLiteral("Start from the panel, the tray menu, or accept the prompt when a call starts."),
                    false);
    } else if (const auto selected = m_isShowingList ? nullptr : selectedMeeting()) {
        showDetail(selected);
    } else {
        // The keyboard comes along from the detail, or from the explanation
        // that held it (no meetings until one was recorded).
        QWidget* leaving = m_contentStack->currentWidget();
        const QWidget* focused = window()->focusWidget();
        const bool leavesDetail = m_detail && leaving == m_detail;
        // Worked out before the swap, because Qt moves the focus when the widget holding it is
        // hidden. Leaving a detail counts even if no widget has the focus; leaving an explanation
        // counts only if the focus was on or inside it. Otherwise a list appearing would take the
        // keyboard without having been given it.
        const bool keyboardReturns = leaving != m_list && keyboardIsHere()
                                     && (leavesDetail || (focused && leaving->isAncestorOf(focused))
                                         || focused == leaving);
        if (keyboardReturns) {
            releaseKeyboardFromContent();
        }
        if (!m_list) {
            m_list = new MeetingListView(m_modelContext, [this] { return m_appController.currentDate(); }, m_content);
            // updateStorageNotice has passed over the missing list until now, so the waiting
            // meetings are handed over at creation.
            m_list->setWaitingMeetings(meetings.waitingMeetingIDs());
            connect(m_list, &MeetingListView::meetingClicked, this,
                    [this](const std::shared_ptr<Meeting>& meeting) { select(meeting); });
            m_contentStack->addWidget(m_list);
        }
        // Switched before the detail is dropped: removing the current widget would make the
        // stacked layout choose a page by itself.
        m_contentStack->setCurrentWidget(m_list);
        dropDetail();
        if (keyboardReturns) {
            // The remembered index means something only when coming from the detail. From an
            // explanation nothing is passed, and the keyboard goes to the first row.
            returnKeyboardToList(leavesDetail ? m_selectedIndex : std::nullopt);
        }
    }
    updateBanner();
}

// One widget serves all the explanations, changing its object name along with its texts.
void MeetingsView::showMessage(const QString& identifier, const QString& title, const QString& systemImage,
                               const QString& description, bool offersSettings)
{
    m_message->setObjectName(identifier);
    m_message->setTitle(title);
    m_message->setSystemImage(systemImage);
    m_message->setDescription(description);
    m_messageSettingsButton->setVisible(offersSettings);
    // False when an explanation is already showing, so a repeated update doesn't pull the focus
    // back to it.
    const bool keyboardMoves = m_contentStack->currentWidget() != m_message && keyboardIsHere();
    if (keyboardMoves) {
        releaseKeyboardFromContent();
    }
    m_contentStack->setCurrentWidget(m_message);
    dropDetail();
    if (keyboardMoves) {
        // The explanation's one action, or the explanation itself: it
        // reads its title, "No meetings yet" after the last one went.
        placeKeyboard(offersSettings ? static_cast<QWidget*>(m_messageSettingsButton) : m_message);
    }
}

// The same meeting object keeps its view. updateContent comes here after changes in the store too,
// and rebuilding each time would discard the open view along with the keyboard's place in it.
void MeetingsView::showDetail(const std::shared_ptr<Meeting>& meeting)
{
    if (m_detail && m_detail->meeting() == meeting) {
        m_contentStack->setCurrentWidget(m_detail);
        return;
    }
    // Asked while the old page is still up, since the swap below can itself move the focus.
    const bool keyboardComes = keyboardIsHere();
    releaseKeyboardFromContent();
    dropDetail();
    m_detail = new MeetingDetailView(m_appController, meeting, [this] { showList(); }, m_content);
    m_contentStack->addWidget(m_detail);
    m_contentStack->setCurrentWidget(m_detail);
    if (keyboardComes) {
        placeKeyboard(m_detail->backButton());
    }
}

// A window without a focus widget counts as here, because no other part of it would lose the
// keyboard. Focus elsewhere in the window, outside this page, gives false, and the page then takes
// nothing.
bool MeetingsView::keyboardIsHere() const
{
    if (!isVisible()) {
        return false;
    }
    // The window's own keyboard: while a dialog over it (a question about
    // notes, a delete confirmation) holds the application's, the window
    // gets back the one it had.
    const QWidget* focused = window()->focusWidget();
    return !focused || focused == this || isAncestorOf(focused);
}

// Affects only widgets inside the content area. Focus on a banner button stays where it is, as the
// banner isn't part of the swap.
void MeetingsView::releaseKeyboardFromContent()
{
    QWidget* focused = window()->focusWidget();
    if (focused && m_content->isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

void MeetingsView::placeKeyboard(QWidget* target)
{
    if (!target) {
        return;
    }
    if (m_handlingPointerInput) {
        // Qt sets this window attribute when the focus moves by keyboard. It is switched off for a
        // pointer, so a focus moved by a click isn't presented as keyboard navigation.
        window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    }
    target->setFocus(m_handlingPointerInput ? Qt::MouseFocusReason : Qt::OtherFocusReason);
    // A target that already has the focus gets no focus event from setFocus, so its repaint is
    // requested here.
    target->update();
}

// Suppose the meeting was opened at index 3. If it now stands at 4, the keyboard goes to row 4; if
// it was deleted, index 3 is used again. Without an index the first row is taken, and when rowAt
// gives no row the list itself gets the keyboard.
void MeetingsView::returnKeyboardToList(std::optional<qint64> leftIndex)
{
    // The page may hear of a change of the store before the list does: the
    // list reads it now, so the row is looked for among the meetings there are.
    m_list->reload();
    std::optional<qint64> index;
    if (const auto selected = leftIndex ? selectedMeeting() : nullptr) {
        index = m_list->indexOf(selected);
    }
    if (!index) {
        // Gone: the row that took its place, or the last one.
        index = leftIndex;
    }
    if (MeetingRow* row = m_list->rowAt(index.value_or(0))) {
        placeKeyboard(row);
    } else {
        placeKeyboard(m_list);
    }
}

void MeetingsView::notePointerInput()
{
    // One click passes the filter several times, as press and release and for each widget it is
    // offered to; the flag keeps that to a single pending timer.
    if (m_handlingPointerInput) {
        return;
    }
    m_handlingPointerInput = true;
    // Runs once the click, and whatever it set off, is done.
    QTimer::singleShot(0, this, [this] { m_handlingPointerInput = false; });
}

// Sees the events of the whole application, so it leaves at once for other types. It returns false
// throughout: it observes input and never consumes it.
bool MeetingsView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
        break;
    default:
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Events also go to objects that aren't widgets, such as native window objects, for which the
    // cast gives null.
    if (!widget || !isVisible()) {
        return false;
    }
    // This page's window, or a dialog opened over it.
    for (const QWidget* shown = widget->window(); shown;
         shown = shown->parentWidget() ? shown->parentWidget()->window() : nullptr) {
        // The climb goes from the clicked widget's window to the window of that window's parent
        // and so on, so a click in a dialog parented to this page matches on the second step.
        if (shown == window()) {
            notePointerInput();
            break;
        }
    }
    return false;
}

void MeetingsView::dropDetail()
{
    if (!m_detail) {
        return;
    }
    // The detail's own control may be what closed it: it goes once that
    // control has returned.
    MeetingDetailView* detail = m_detail;
    // Cleared first, so code running during the removal finds no open detail.
    m_detail = nullptr;
    m_contentStack->removeWidget(detail);
    // Removing a widget from a layout neither hides it nor changes its parent, so without this it
    // could remain visible in the content area until its deletion.
    detail->hide();
    detail->deleteLater();
}

void MeetingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; the page then stays as it was.
    if (!event->spontaneous()) {
        handleReviewRequest();
    }
}

// Escape is accepted even when the detail asks first, so the key doesn't also reach a parent
// widget. On the list it takes the default route.
void MeetingsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_isShowingList) {
        if (!asksBeforeLeaving([this] { showList(); })) {
            showList();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace lirva
