/*
 * Builds the page for one meeting a single time and then keeps it in step with the record and the
 * meeting controller. The constructor makes the header, the recording and progress cards and an
 * empty container for the sections, connects the change signals, and ends with a first refresh.
 * From then on a control only calls the controller; what changed comes back through signals or the
 * store's observer and is drawn by refresh, or by updateErrorMessage for errors. The notes, action
 * item and transcript sections are made by the first refresh that has to show them, so the code
 * outside refresh must expect them to be null. Leaving by the back button goes through
 * asksBeforeLeaving, and the delete dialog is built to outlive the page.
 */
#include "Meetings/Views/MeetingDetailView.hpp"

#include "App/AppController.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingMarkdown.hpp"
#include "Meetings/Views/ActionItemsSection.hpp"
#include "Meetings/Views/MeetingStateBadge.hpp"
#include "Meetings/Views/NotesSection.hpp"
#include "Meetings/Views/TranscriptSection.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SurfaceCard.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lirva {
namespace {

const QString deleteWhileRecordingHelp = QStringLiteral("Stop recording before deleting this meeting.");
const QString deleteHelp = QStringLiteral("Delete this meeting");

// The two states in which work is still running; refresh picks the progress card's wording by
// which of them it is.
bool isProcessing(MeetingState state)
{
    return state == MeetingState::finishingTranscript || state == MeetingState::generatingNotes;
}

// Defined by exclusion, so a state added to the enum later shows the sections unless it is named
// here or in isProcessing.
bool showsSections(MeetingState state)
{
    return state != MeetingState::recording && !isProcessing(state);
}

/// The title field. While it is not being edited, a title wider than the
/// field ends in an ellipsis where a line edit would cut it at its edge;
/// the text itself, and what a screen reader reads, stay whole.
class TitleField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Only a title that is too wide and not being edited is drawn by hand; the other cases go to
    // QLineEdit unchanged.
    void paintEvent(QPaintEvent* event) override
    {
        // With the focus, the line edit has to draw its cursor, selection and scrolled text; when
        // empty, it has to draw the placeholder.
        if (hasFocus() || text().isEmpty()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        // The header gives the field a left text margin of -2, and removing a negative margin
        // widens the rectangle by 2 pixels to the left. The inset of 2 added when drawing cancels
        // that, so the title starts exactly where the style's contents rectangle does.
        const QRect contents =
            style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
        // A line edit keeps this much room on each side of its text.
        constexpr int textInset = 2;
        // A contents width of 300 leaves 296 for text; a title of exactly 296 still fits and is
        // painted by the line edit.
        const int available = contents.width() - 2 * textInset;
        const QFontMetrics metrics = fontMetrics();
        const QString whole = ElidedLabel::leadingText(text());
        if (metrics.horizontalAdvance(whole) <= available) {
            QLineEdit::paintEvent(event);
            return;
        }
        // Placed where the line edit places its own text, so that leaving
        // the field moves nothing but the end of the title.
        const QString shown = metrics.elidedText(whole, Qt::ElideRight, available);
        // The shown glyphs can be taller than the font's nominal height, for example with a
        // fallback font, so the larger of the two is centred.
        const int lineHeight = std::max(metrics.boundingRect(shown).height(), metrics.height());
        // The added 1 rounds an odd remainder up: a line of 19 in contents of 24 starts 3 pixels
        // down, not 2.
        const int top = contents.y() + (contents.height() - lineHeight + 1) / 2;
        // Opened only after the early returns, since the line edit's own paintEvent opens a
        // painter on this same widget and two cannot be active at once.
        QPainter painter(this);
        // The base paintEvent does not run on this path, so the field's panel has to be drawn here
        // before the text.
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        painter.setClipRect(contents);
        painter.setPen(palette().color(QPalette::Text));
        // A point passed to drawText is the start of the baseline, not the top of the line, hence
        // the ascent.
        painter.drawText(QPointF(contents.x() + textInset, top + metrics.ascent()), shown);
    }
};

}  // namespace

// Every widget that refresh, updateErrorMessage and setDidCopyMarkdown write to must exist before
// the calls at the end, so the header and both cards are built first and the signals are connected
// after them.
MeetingDetailView::MeetingDetailView(AppController& appController, std::shared_ptr<Meeting> meeting,
                                     std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_meeting(std::move(meeting))
    , m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("meetingDetail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("meetingDetailScrollArea"));
    // The column follows the viewport's width; with the horizontal bar switched off, long labels
    // wrap instead of running out of sight.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WindowStyle::styleScrollArea(m_scrollArea);
    // The page is no Tab stop of its own: Tab goes to its first control,
    // and the area scrolls to each control the focus reaches.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scrollArea);

    m_column = new QWidget(m_scrollArea);
    m_column->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_column);
    // Room on the trailing side for the thin scroll bar.
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(18);
    column->addWidget(makeHeader());
    m_recordingCard = makeRecordingCard();
    column->addWidget(m_recordingCard);
    m_processingCard = makeProcessingCard();
    column->addWidget(m_processingCard);
    // Stays empty until refresh calls makeSections; only its layout is prepared here.
    m_sections = new QWidget(m_column);
    m_sections->setObjectName(QStringLiteral("meetingSections"));
    auto* sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(22);
    column->addWidget(m_sections);
    // Takes up the spare height, so a short page stays at the top of the view.
    column->addStretch(1);
    // QScrollArea wants the widget's layout in place before this call, and it takes ownership of
    // the column.
    m_scrollArea->setWidget(m_column);

    MeetingNotesController& meetings = m_appController.meetings();
    // An error only changes its label, while the other signals can alter several parts of the page
    // at once and so run the whole refresh.
    connect(&meetings, &MeetingNotesController::errorMessageChanged, this, &MeetingDetailView::updateErrorMessage);
    connect(&meetings, &MeetingNotesController::recordingChanged, this, &MeetingDetailView::refresh);
    connect(&meetings, &MeetingNotesController::notesModelAvailabilityChanged, this, &MeetingDetailView::refresh);
    connect(&meetings, &MeetingNotesController::audioUnsavedChanged, this, &MeetingDetailView::refresh);
    connect(&meetings, &MeetingNotesController::waitingMeetingsChanged, this, &MeetingDetailView::refresh);
    // Without a model context there is no store to observe, and the page then follows the
    // controller's signals alone.
    if (ModelContext* context = meetings.modelContext()) {
        context->observeChanges<Meeting>(this, [this] { refresh(); });
    }

    // Also gives the copy button its symbol and accessible name, which makeHeader leaves unset.
    setDidCopyMarkdown(false);
    updateErrorMessage();
    // The notes button needs to know whether notes can be written at all.
    meetings.refreshNotesModelAvailability();
    refresh();
}

// Fills the member pointers that the update methods write through. Texts that depend on the
// meeting's state are provisional here and are set by refresh.
QWidget* MeetingDetailView::makeHeader()
{
    auto* header = new QWidget(m_column);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* back = new WindowButton(QStringLiteral("Meetings"), WindowButton::Kind::plain, header);
    m_backButton = back;
    back->setObjectName(QStringLiteral("meetingBackButton"));
    back->setAccessibleName(QStringLiteral("Back to meetings list"));
    back->setSymbol(QStringLiteral("chevron.left"));
    back->setTextRole(TextRole::secondary);
    back->setTextStyle(TextStyle::callout, QFont::Medium);
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Kept as a callable because it runs either at once or later, when the notes section has
        // had its question answered.
        const auto goBack = [this] {
            if (m_onBack) {
                m_onBack();
            }
        };
        // True means the question now holds goBack, so calling it here as well would leave before
        // the user has answered. While no sections have been made the result is false and the page
        // is left at once.
        if (!asksBeforeLeaving(goBack)) {
            goBack();
        }
    });
    column->addWidget(back, 0, Qt::AlignLeft);

    m_titleField = new TitleField(header);
    m_titleField->setObjectName(QStringLiteral("meetingTitleField"));
    m_titleField->setAccessibleName(QStringLiteral("Meeting title"));
    m_titleField->setPlaceholderText(QStringLiteral("Meeting title"));
    m_titleField->setFont(WindowStyle::font(TextStyle::title2, QFont::DemiBold));
    WindowStyle::styleInlineField(m_titleField);
    // The field's own inner margin would set the title off the column's edge.
    m_titleField->setTextMargins(-2, 0, 0, 0);
    // Every change goes to the controller at once, which keeps the title
    // when the text is blank; leaving the field shows the stored title.
    connect(m_titleField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_appController.meetings().renameMeeting(*m_meeting, text); });
    // Runs on Return as well as on losing the focus. If the user clears the title, the controller
    // keeps the old one, the field's empty text differs from it, and the stored title is put back.
    // That setText does not emit textEdited, so it causes no second rename.
    connect(m_titleField, &QLineEdit::editingFinished, this, [this] {
        if (!m_meeting->isDeleted() && m_titleField->text() != m_meeting->title.get()) {
            m_titleField->setText(m_meeting->title);
        }
        // Left, a long title shows its beginning.
        m_titleField->setCursorPosition(0);
    });
    column->addWidget(m_titleField);

    auto* stateRow = new QHBoxLayout();
    stateRow->setSpacing(8);
    m_badge = new MeetingStateBadge(m_meeting->state(), header);
    stateRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_failureReason = new QLabel(header);
    m_failureReason->setObjectName(QStringLiteral("meetingFailureReason"));
    // Plain text keeps a reason containing characters such as "<" from being read as markup.
    m_failureReason->setTextFormat(Qt::PlainText);
    m_failureReason->setWordWrap(true);
    WindowStyle::apply(m_failureReason, TextStyle::caption, TextRole::secondary);
    stateRow->addWidget(m_failureReason, 1, Qt::AlignVCenter);
    stateRow->addStretch(0);
    column->addLayout(stateRow);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    m_copyButton = new WindowButton(QStringLiteral("Copy as Markdown"), WindowButton::Kind::bordered, header);
    m_copyButton->setObjectName(QStringLiteral("meetingCopyMarkdownButton"));
    m_copyButton->setReservedTitles({QStringLiteral("Copy as Markdown"), QStringLiteral("Copied")});
    connect(m_copyButton, &QAbstractButton::clicked, this, &MeetingDetailView::copyAsMarkdown);
    actions->addWidget(m_copyButton);
    m_notesButton = new WindowButton(QStringLiteral("Regenerate Notes"), WindowButton::Kind::bordered, header);
    m_notesButton->setObjectName(QStringLiteral("meetingRegenerateButton"));
    // Reads m_meeting at the time of the click; refresh keeps the button disabled whenever there
    // is nothing to write notes from.
    connect(m_notesButton, &QAbstractButton::clicked, this,
            [this] { m_appController.meetings().regenerateNotes(m_meeting); });
    actions->addWidget(m_notesButton);
    actions->addStretch(1);
    m_deleteButton = new WindowButton(QStringLiteral("Delete"), WindowButton::Kind::bordered, header);
    m_deleteButton->setObjectName(QStringLiteral("meetingDeleteButton"));
    m_deleteButton->setTextRole(TextRole::destructive);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &MeetingDetailView::confirmDelete);
    actions->addWidget(m_deleteButton);
    column->addLayout(actions);

    m_errorMessage = new QLabel(header);
    m_errorMessage->setObjectName(QStringLiteral("meetingErrorMessage"));
    m_errorMessage->setTextFormat(Qt::PlainText);
    m_errorMessage->setWordWrap(true);
    WindowStyle::apply(m_errorMessage, TextStyle::caption, TextRole::destructive);
    column->addWidget(m_errorMessage);
    return header;
}

// The content is built without a parent and handed to the card. Whether the card shows is decided
// in refresh, by the meeting's state.
QWidget* MeetingDetailView::makeRecordingCard()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    auto* dot = new SymbolView(QStringLiteral("circle.fill"), 9, ColorPalette::recordingRed(), content);
    line->addWidget(dot, 0, Qt::AlignVCenter);
    auto* text = new QLabel(QStringLiteral("Recording in progress\u2026 notes appear when it ends."), content);
    text->setObjectName(QStringLiteral("meetingRecordingText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    WindowStyle::apply(text, TextStyle::body);
    line->addWidget(text, 1, Qt::AlignVCenter);
    column->addLayout(line);
    // The text given here is only a start: refresh replaces it with the controller's current
    // notice, and shows the label only when this meeting is the one being recorded.
    m_recordingNotice = new QLabel(MeetingNotesController::audioUnsavedMessage, content);
    m_recordingNotice->setObjectName(QStringLiteral("meetingRecordingStorageNotice"));
    m_recordingNotice->setTextFormat(Qt::PlainText);
    m_recordingNotice->setWordWrap(true);
    WindowStyle::apply(m_recordingNotice, TextStyle::caption, TextRole::secondary);
    column->addWidget(m_recordingNotice);
    auto* stop = new WindowButton(QStringLiteral("Stop"), WindowButton::Kind::bordered, content);
    stop->setObjectName(QStringLiteral("meetingStopRecordingButton"));
    stop->setTextRole(TextRole::destructive);
    connect(stop, &QAbstractButton::clicked, this, [this] { m_appController.meetings().stopRecording(); });
    column->addWidget(stop, 0, Qt::AlignLeft);

    auto* card = new SurfaceCard(content, m_column);
    card->setObjectName(QStringLiteral("meetingRecordingCard"));
    return card;
}

// The label starts empty, as its wording depends on which of the two processing states refresh
// finds.
QWidget* MeetingDetailView::makeProcessingCard()
{
    auto* content = new QWidget();
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new ActivitySpinner(content), 0, Qt::AlignVCenter);
    m_processingText = new QLabel(content);
    m_processingText->setObjectName(QStringLiteral("meetingProcessingText"));
    m_processingText->setTextFormat(Qt::PlainText);
    WindowStyle::apply(m_processingText, TextStyle::body, TextRole::secondary);
    line->addWidget(m_processingText, 1, Qt::AlignVCenter);

    auto* card = new SurfaceCard(content, m_column);
    card->setObjectName(QStringLiteral("meetingProcessingCard"));
    return card;
}

// QWidget deletes its children after this class's members are destroyed, so an editingFinished
// sent at that point would otherwise run a handler that reads m_meeting after its end.
MeetingDetailView::~MeetingDetailView()
{
    // The title field reports losing the focus while the window goes, after
    // this view is gone: it reports to nobody by then.
    m_titleField->disconnect(this);
}

// Must run only once, which refresh ensures by testing m_notes. It makes the sections in the order
// they appear; refresh fills them straight afterwards.
void MeetingDetailView::makeSections()
{
    // The cast holds because the constructor gave m_sections a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_sections->layout());
    m_notes = new NotesSection(m_appController, m_meeting, m_sections);
    layout->addWidget(m_notes);
    m_actionItems = new ActionItemsSection(m_appController, m_sections);
    // Passes on a duration that may have been set before this section existed.
    m_actionItems->setConfirmationDuration(m_confirmationDuration);
    layout->addWidget(m_actionItems);
    m_transcript = new TranscriptSection(m_sections);
    layout->addWidget(m_transcript);
}

// With no notes section nothing can have been typed, so the answer is false and the leave callback
// is dropped; the caller then has to leave by itself.
bool MeetingDetailView::asksBeforeLeaving(std::function<void()> leave)
{
    return m_notes && m_notes->asksBeforeLeaving(std::move(leave));
}

std::vector<MeetingActionItem> MeetingDetailView::actionItems(const Meeting& meeting)
{
    // An edited text that is present but empty counts as not edited. Otherwise the edited text
    // decides alone: if three items were generated and the text now names one, one is listed, and
    // if it names none the generated three do not come back.
    if (const std::optional<QString>& edited = meeting.editedNotesMarkdown.get(); edited && !edited->isEmpty()) {
        return actionItemsFromMarkdown(*edited);
    }
    if (const auto notes = meeting.notes()) {
        return notes->actionItems;
    }
    return {};
}

// Applies from the next copy on, as a timer already running keeps the duration it was started
// with. If the action items section does not exist yet, makeSections hands it the value later.
void MeetingDetailView::setConfirmationDuration(std::chrono::milliseconds duration)
{
    m_confirmationDuration = duration;
    if (m_actionItems) {
        m_actionItems->setConfirmationDuration(duration);
    }
}

// Safe to call repeatedly, since it derives each widget's state afresh from the record and the
// controller. Exactly one of the recording card, the progress card and the sections is left
// showing.
void MeetingDetailView::refresh()
{
    // A meeting deleted elsewhere is no longer drawn; the page leaves it.
    if (m_meeting->isDeleted() || !m_meeting->modelContext()) {
        return;
    }
    const MeetingState state = m_meeting->state();
    MeetingNotesController& meetings = m_appController.meetings();
    updateTitle();
    m_badge->setState(state);
    // A meeting waiting to be saved says so; why it failed, if it did,
    // shows once it is saved.
    const bool waiting = meetings.isWaitingToSave(m_meeting->id);
    m_badge->setWaiting(waiting);
    // The waiting message takes the place of a failure reason, so only one of them appears at a
    // time.
    const std::optional<QString> reason =
        waiting ? std::optional(MeetingNotesController::waitingForRoomMessage) : m_meeting->failureReason.get();
    m_failureReason->setText(reason.value_or(QString()));
    m_failureReason->setVisible(reason.has_value());

    const bool hasNotes = m_meeting->notes().has_value();
    m_notesButton->setText(hasNotes ? QStringLiteral("Regenerate Notes") : QStringLiteral("Generate Notes"));
    m_notesButton->setAccessibleName(m_notesButton->text());
    m_notesButton->updateGeometry();
    // Read once and used twice: to decide whether there is material for notes, and to fill the
    // transcript further down.
    const auto segments = m_meeting->segments();
    const auto jots = m_meeting->jots();
    // Without the notes model there is nothing to write notes with: the
    // button says why instead.
    const std::optional<MeetingNotesModelAvailability>& model = m_appController.meetings().notesModelAvailability();
    // An empty optional means availability is not known yet: the button stays disabled and has no
    // tooltip until the controller reports it.
    const bool canWriteNotes = model && model->isAvailable();
    // Either source is enough, so a finished meeting with no segments and a single jot can still
    // have notes written, provided the model is available and the meeting is not waiting to be
    // saved.
    m_notesButton->setEnabled(canWriteNotes && showsSections(state) && !waiting
                              && (!segments.empty() || !jots.empty()));
    m_notesButton->setToolTip(model ? model->unavailableReason().value_or(QString()) : QString());

    const bool recording = state == MeetingState::recording;
    const std::optional<QString> audioNotice = meetings.audioNotice();
    m_recordingNotice->setText(audioNotice.value_or(QString()));
    // The notice belongs to the controller's current recording, so the ids are compared to keep it
    // off the page of another meeting.
    m_recordingNotice->setVisible(recording && audioNotice && meetings.recording()
                                  && meetings.recording()->meetingID == m_meeting->id.get());
    m_deleteButton->setEnabled(!recording);
    m_deleteButton->setToolTip(recording ? deleteWhileRecordingHelp : deleteHelp);

    m_recordingCard->setVisible(recording);
    // A waiting meeting's work is done but for the save: what it holds shows.
    const bool sectionsShown = showsSections(state) || (waiting && !recording);
    // A meeting in generatingNotes that waits to be saved has sectionsShown true, so its progress
    // card is hidden and its sections are visible. One still recording shows neither, only the
    // recording card.
    m_processingCard->setVisible(isProcessing(state) && !sectionsShown);
    m_processingText->setText(state == MeetingState::generatingNotes ? QStringLiteral("Writing notes\u2026")
                                                                     : QStringLiteral("Transcribing\u2026"));
    m_sections->setVisible(sectionsShown);
    // Sections made earlier keep their old content while hidden; they are brought up to date by
    // the refresh that shows them again.
    if (!sectionsShown) {
        return;
    }
    if (!m_notes) {
        makeSections();
    }
    m_notes->refresh();
    m_actionItems->setItems(actionItems(*m_meeting));
    const QByteArray& segmentsData = m_meeting->segmentsData.get();
    const QByteArray& jotsData = m_meeting->jotsData.get();
    // Refresh also runs for changes such as a rename, so the stored bytes are compared to avoid
    // rebuilding an unchanged transcript. The flag is needed for the first pass: a meeting with no
    // segments or jots equals the empty initial copies and would otherwise never reach
    // setTranscript.
    if (!m_hasShownTranscript || segmentsData != m_shownSegments || jotsData != m_shownJots) {
        m_hasShownTranscript = true;
        m_shownSegments = segmentsData;
        m_shownJots = jotsData;
        m_transcript->setTranscript(segments, jots);
    }
}

void MeetingDetailView::updateTitle()
{
    // The text being typed stays; the stored title shows once the field is left.
    if (m_titleField->hasFocus()) {
        return;
    }
    // Compared first because setText drops the selection and the undo history even when the text
    // is the same.
    if (m_titleField->text() != m_meeting->title.get()) {
        m_titleField->setText(m_meeting->title);
    }
    // A long title shows its beginning, not its end.
    m_titleField->setCursorPosition(0);
}

// The label is hidden when there is no message, so that it takes up no room in the header.
void MeetingDetailView::updateErrorMessage()
{
    const std::optional<QString>& message = m_appController.meetings().errorMessage();
    m_errorMessage->setText(message.value_or(QString()));
    m_errorMessage->setVisible(message.has_value());
}

void MeetingDetailView::copyAsMarkdown()
{
    // If the copy fails, the button keeps its title, so "Copied" is never shown for it.
    if (!m_appController.meetings().copyMarkdown(*m_meeting)) {
        return;
    }
    setDidCopyMarkdown(true);
    // Each copy clears the confirmation after its own wait; none is cancelled.
    QPointer<MeetingDetailView> self(this);
    // With this view as the timer's context, the callback is dropped when the view is destroyed.
    // At the default 1500 ms, a copy at 0 and another at 1000 put the plain title back at 1500.
    QTimer::singleShot(m_confirmationDuration, this, [self] {
        if (self) {
            self->setDidCopyMarkdown(false);
        }
    });
}

// Text, symbol and accessible name change together, so a screen reader hears the same state that
// is drawn.
void MeetingDetailView::setDidCopyMarkdown(bool copied)
{
    m_didCopyMarkdown = copied;
    m_copyButton->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy as Markdown"));
    m_copyButton->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copyButton->setAccessibleName(m_copyButton->text());
    m_copyButton->updateGeometry();
}

ConfirmationDialog* MeetingDetailView::deleteConfirmation() const
{
    // The pointer is a QPointer, so it also reads as null if the dialog is destroyed without
    // having reported that it finished.
    return m_deleteConfirmation.data();
}

void MeetingDetailView::confirmDelete()
{
    // One question at a time: a further request leaves the open dialog as it is.
    if (m_deleteConfirmation) {
        return;
    }
    // The dialog belongs to the window: going back may take this view away
    // while the dialog still finishes.
    QWidget* owner = window();
    auto* dialog = new ConfirmationDialog(
        QStringLiteral("Delete this meeting?"),
        QStringLiteral("This removes the notes, transcript, and jots. This can't be undone."), QStringLiteral("Delete"),
        QStringLiteral("Cancel"), owner);
    dialog->setObjectName(QStringLiteral("meetingDeleteConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteConfirmation = dialog;
    // The list shows before the meeting goes, so its detail is not drawn again.
    connect(dialog, &QDialog::accepted, dialog,
            [onBack = m_onBack, meetings = &m_appController.meetings(), meeting = m_meeting] {
                // This handler is bound to the dialog and captures copies, not the view, because
                // onBack may take the view away before the next call. The shared pointer keeps the
                // meeting alive until it has been deleted from the store.
                if (onBack) {
                    onBack();
                }
                meetings->deleteMeeting(meeting);
            });
    // Sent for either answer and before the dialog object is gone, so a new question can be asked
    // right away. It is bound to the view and is skipped if the view no longer exists.
    connect(dialog, &QDialog::finished, this, [this] { m_deleteConfirmation = nullptr; });
    // Whatever the answer, the window takes the keyboard back once the
    // question is gone, where the page put it.
    connect(dialog, &QObject::destroyed, owner, [owner = QPointer<QWidget>(owner)] {
        // The dialog is the window's child and can also be destroyed because the window is; a
        // window that is gone or hidden must not be activated.
        if (owner && owner->isVisible()) {
            owner->activateWindow();
        }
    });
    // Returns at once, unlike exec, so the answer arrives through the connections made above,
    // which must be in place first.
    dialog->open();
}

}  // namespace lirva
