/*
 * Shows one meeting's notes in two alternating panes, a reading view and a plain-text editor, and
 * writes the edited Markdown back to the record. The constructor builds both panes once;
 * afterwards setEditing() switches between them, while refresh() rebuilds the reading view when
 * the record's stored values differ from those last shown. Edit fills the editor from
 * currentMarkdown(), and hasUnsavedChanges() compares against that same function, so the two agree
 * on what counts as unchanged. Saving and reverting set or clear the edited notes, save through
 * the meeting controller, and close the editor on success. Leaving with unsaved text goes through
 * an asynchronous question that holds the caller's continuation until it is answered.
 */
#include "Meetings/Views/NotesSection.hpp"

#include "App/AppController.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingMarkdown.hpp"
#include "Meetings/Views/EditedMeetingMarkdownView.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace lirva {
namespace {

/// The placeholder of a meeting with nothing to show yet.
const QString noNotesText = QStringLiteral("No notes for this meeting yet.");

/// The editor's field: the window's field colour in a rounded outline that
/// takes the accent while the editor has the keyboard.
class EditorField : public QWidget {
public:
    // The editor arrives without a parent and is adopted here. The event filter is needed because
    // the outline is painted by this widget while the focus belongs to the child.
    explicit EditorField(QPlainTextEdit* editor, QWidget* parent)
        : QWidget(parent)
        , m_editor(editor)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 6, 4, 6);
        layout->addWidget(editor);
        editor->setParent(this);
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A focus change in the editor does not repaint its parent, so without this the outline
        // would keep its old colour. The event is passed on, not consumed.
        if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            update();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the 1-pixel pen on the outermost pixels: in a field 100
        // wide the path runs from 0.5 to 99.5, so the stroke covers columns 0 and 99 and is not
        // cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, palette().color(QPalette::Base));
        QColor outline = ColorPalette::primary(palette(), 0.14);
        if (m_editor->hasFocus()) {
            outline = ColorPalette::windowAccent(ColorPalette::appearance(palette()));
            outline.setAlphaF(0.75f);
        }
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }

private:
    QPlainTextEdit* m_editor;
};

// Plain text format matters because the strings come from notes and jots: something like "<b>"
// must appear as typed and not be taken for markup.
QLabel* makeText(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WindowStyle::apply(label, style, weight);
    return label;
}

/// A titled list: the title, then one "•" row per text; nothing for no texts.
QWidget* makeListSection(const QString& title, const QStringList& texts, QWidget* parent)
{
    // Callers rely on null here: makeGeneratedNotes() skips the section, so an empty list leaves
    // neither a title nor a gap.
    if (texts.isEmpty()) {
        return nullptr;
    }
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("meetingNotesListSection"));
    section->setAccessibleName(title);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeText(title, TextStyle::callout, QFont::DemiBold, section));
    auto* rows = new QVBoxLayout();
    rows->setSpacing(6);
    for (const QString& text : texts) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        QLabel* dot = makeText(QStringLiteral("\u2022"), TextStyle::body, QFont::Normal, section);
        // The fixed width keeps the bullet at its natural size, so wrapped text gets the rest of
        // the row and its later lines stay clear of the bullet.
        dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(dot, 0, Qt::AlignTop);
        row->addWidget(makeText(text, TextStyle::body, QFont::Normal, section), 1, Qt::AlignTop);
        rows->addLayout(row);
    }
    column->addLayout(rows);
    return section;
}

// Lays out the summary, then up to three lists. For the user's jots it takes the expanded text of
// each enhanced jot, not the jots stored on the meeting.
QWidget* makeGeneratedNotes(const MeetingNotesContent& notes, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("meetingGeneratedNotes"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The summary shows even when it is empty.
    auto* summary = new QVBoxLayout();
    summary->setSpacing(4);
    summary->addWidget(makeText(QStringLiteral("Summary"), TextStyle::callout, QFont::DemiBold, block));
    QLabel* summaryText = makeText(notes.summary, TextStyle::body, QFont::Normal, block);
    summaryText->setObjectName(QStringLiteral("meetingNotesSummary"));
    summary->addWidget(summaryText);
    column->addLayout(summary);

    QStringList expanded;
    for (const MeetingEnhancedJot& jot : notes.enhancedJots) {
        expanded.append(jot.expanded);
    }
    const std::pair<QString, QStringList> lists[] = {
        {QStringLiteral("Key Points"), QStringList(notes.keyPoints.begin(), notes.keyPoints.end())},
        {QStringLiteral("Decisions"), QStringList(notes.decisions.begin(), notes.decisions.end())},
        {QStringLiteral("My Notes"), expanded},
    };
    for (const auto& [title, texts] : lists) {
        if (QWidget* section = makeListSection(title, texts, block)) {
            column->addWidget(section);
        }
    }
    return block;
}

// An edit that is present but empty counts as nothing to read, so the reading view falls through
// to the generated notes. currentMarkdown() differs on purpose of editing: there the empty text is
// still the user's text.
bool hasDisplayableEdits(const std::optional<QString>& edited)
{
    return edited && !edited->isEmpty();
}

}  // namespace

NotesSection::NotesSection(AppController& appController, std::shared_ptr<Meeting> meeting, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_meeting(std::move(meeting))
{
    setObjectName(QStringLiteral("meetingNotesSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    QLabel* title = makeText(QStringLiteral("Notes"), TextStyle::headline, QFont::DemiBold, this);
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_editButton = new WindowButton(QStringLiteral("Edit"), WindowButton::Kind::plain, this);
    m_editButton->setObjectName(QStringLiteral("meetingNotesEditButton"));
    m_editButton->setTextStyle(TextStyle::callout, QFont::Medium);
    m_editButton->setTextRole(TextRole::secondary);
    connect(m_editButton, &QAbstractButton::clicked, this, &NotesSection::toggleEditing);
    header->addWidget(m_editButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_editor = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(m_editor);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(10);
    // Created without a parent; the EditorField below takes ownership.
    m_editorText = new QPlainTextEdit();
    m_editorText->setObjectName(QStringLiteral("meetingNotesEditor"));
    m_editorText->setAccessibleName(QStringLiteral("Meeting notes editor"));
    m_editorText->setFrameShape(QFrame::NoFrame);
    m_editorText->setFont(WindowStyle::font(TextStyle::body));
    // The field paints the rounded background itself; a filled viewport would cover it with a
    // square one.
    m_editorText->viewport()->setAutoFillBackground(false);
    // Tab moves on to the buttons instead of inserting a tab character, so the editor can be left
    // by keyboard.
    m_editorText->setTabChangesFocus(true);
    WindowStyle::styleScrollArea(m_editorText);
    auto* field = new EditorField(m_editorText, m_editor);
    field->setMinimumHeight(160);
    editorColumn->addWidget(field);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_saveButton = new WindowButton(QStringLiteral("Save"), WindowButton::Kind::prominent, m_editor);
    m_saveButton->setObjectName(QStringLiteral("meetingNotesSaveButton"));
    connect(m_saveButton, &QAbstractButton::clicked, this, &NotesSection::saveEditedNotes);
    buttons->addWidget(m_saveButton);
    m_revertButton = new WindowButton(QStringLiteral("Revert to Generated"), WindowButton::Kind::bordered, m_editor);
    m_revertButton->setObjectName(QStringLiteral("meetingNotesRevertButton"));
    connect(m_revertButton, &QAbstractButton::clicked, this, &NotesSection::revertToGenerated);
    buttons->addWidget(m_revertButton);
    buttons->addStretch(1);
    editorColumn->addLayout(buttons);
    column->addWidget(m_editor);

    m_reading = new QWidget(this);
    m_reading->setObjectName(QStringLiteral("meetingNotesReading"));
    m_readingLayout = new QVBoxLayout(m_reading);
    m_readingLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_reading);

    // Both calls use the buttons and panes made above, so they have to come last. The first hides
    // the editor, the second fills the reading view.
    setEditing(false);
    refresh();
}

QString NotesSection::draft() const
{
    return m_editorText->toPlainText();
}

QString NotesSection::currentMarkdown(const Meeting& meeting)
{
    // Tests for presence, not content: with an edit of "" and generated notes stored, the result
    // is "".
    if (const std::optional<QString>& edited = meeting.editedNotesMarkdown.get()) {
        return *edited;
    }
    if (const auto notes = meeting.notes()) {
        return notesMarkdown(*notes);
    }
    const auto jots = meeting.jots();
    if (jots.empty()) {
        return QString();
    }
    // Jots "Call Bob" and "Send plan" give "## My Notes", then "- Call Bob" and "- Send plan",
    // each on its own line and without a trailing line break.
    QString text = QStringLiteral("## My Notes");
    for (const MeetingJot& jot : jots) {
        text += QStringLiteral("\n- ") + jot.text;
    }
    return text;
}

void NotesSection::refresh()
{
    // A deleted record is not read; whatever was shown last stays until the section goes away.
    if (m_meeting->isDeleted()) {
        return;
    }
    // An empty edit also offers the button, since it too is a stored value that can be dropped.
    m_revertButton->setVisible(m_meeting->editedNotesMarkdown.get().has_value());
    rebuildReadingView();
}

void NotesSection::rebuildReadingView()
{
    const std::optional<QString>& edited = m_meeting->editedNotesMarkdown.get();
    const std::optional<QByteArray>& notesData = m_meeting->notesData.get();
    const QByteArray& jotsData = m_meeting->jotsData.get();
    // Comparing the stored bytes avoids decoding and leaves the widgets, and any text selected in
    // them, alone when nothing changed. The flag covers the first call: a meeting with no edits,
    // notes or jots equals the initial members, and without it the placeholder would not be built.
    if (m_hasReadingView && m_shownEdited == edited && m_shownNotes == notesData && m_shownJots == jotsData) {
        return;
    }
    m_hasReadingView = true;
    m_shownEdited = edited;
    m_shownNotes = notesData;
    m_shownJots = jotsData;

    // Deleting a layout item does not delete its widget, so both are handled. The widget is hidden
    // and detached at once, but destroyed later from the event loop, in case one of its own events
    // is still being handled.
    while (QLayoutItem* item = m_readingLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }

    QWidget* body = nullptr;
    if (hasDisplayableEdits(edited)) {
        // If notes() yields nothing, the jots are tried next, even when notes data is stored.
        body = new EditedMeetingMarkdownView(*edited, m_reading);
    } else if (const auto notes = m_meeting->notes()) {
        body = makeGeneratedNotes(*notes, m_reading);
    } else if (const auto jots = m_meeting->jots(); !jots.empty()) {
        QStringList texts;
        for (const MeetingJot& jot : jots) {
            texts.append(jot.text);
        }
        body = makeListSection(QStringLiteral("My Notes"), texts, m_reading);
        // The list is not empty in this branch, so makeListSection() cannot have returned null.
        // The name given there is replaced.
        body->setObjectName(QStringLiteral("meetingJotNotes"));
    } else {
        QLabel* placeholder = makeText(noNotesText, TextStyle::body, QFont::Normal, m_reading);
        placeholder->setObjectName(QStringLiteral("meetingNotesPlaceholder"));
        WindowStyle::setRole(placeholder, TextRole::secondary);
        body = placeholder;
    }
    m_readingLayout->addWidget(body);
}

// Switches the panes and the header button together and leaves the editor's text alone.
void NotesSection::setEditing(bool editing)
{
    m_isEditing = editing;
    const QString title = editing ? QStringLiteral("Cancel") : QStringLiteral("Edit");
    m_editButton->setText(title);
    m_editButton->setAccessibleName(title);
    m_editButton->updateGeometry();
    m_editor->setVisible(editing);
    m_reading->setVisible(!editing);
}

void NotesSection::toggleEditing()
{
    // The text is loaded on opening only. Cancel leaves the old draft in the hidden editor, and
    // the next Edit overwrites it.
    if (!m_isEditing) {
        m_editorText->setPlainText(currentMarkdown(*m_meeting));
    }
    setEditing(!m_isEditing);
    if (m_isEditing) {
        m_editorText->setFocus(Qt::OtherFocusReason);
    }
}

void NotesSection::saveEditedNotes()
{
    // An emptied editor is stored as an empty edit, not as the absence of one; revertToGenerated()
    // is what clears the value.
    m_meeting->editedNotesMarkdown = std::optional<QString>(draft());
    // A failed save was rolled back and shows its message in the detail; the
    // editor keeps the typed text so that nothing is lost.
    if (m_appController.meetings().saveContext()) {
        setEditing(false);
    }
    refresh();
}

void NotesSection::revertToGenerated()
{
    // Clears the value before saving. On success the editor closes and its typed text is given up
    // without a question; on failure it stays as it was.
    m_meeting->editedNotesMarkdown.reset();
    if (m_appController.meetings().saveContext()) {
        setEditing(false);
    }
    refresh();
}

bool NotesSection::hasUnsavedChanges() const
{
    // The deletion check comes before currentMarkdown() so that a deleted record is not read.
    // Because texts are compared, typing a letter and removing it again leaves nothing unsaved.
    return m_isEditing && !m_meeting->isDeleted() && draft() != currentMarkdown(*m_meeting);
}

ConfirmationDialog* NotesSection::leaveConfirmation() const
{
    return m_leaveConfirmation.data();
}

bool NotesSection::asksBeforeLeaving(std::function<void()> leave)
{
    if (!hasUnsavedChanges()) {
        return false;
    }
    // Stored before the check for an open question, so that a second request replaces the first
    // without opening a second dialog.
    m_pendingLeave = std::move(leave);
    if (m_leaveConfirmation) {
        return true;
    }
    // The question belongs to the window, as the delete confirmation does.
    auto* dialog = new ConfirmationDialog(
        QStringLiteral("Save your changes to the notes?"),
        QStringLiteral("Your edits to this meeting's notes haven't been saved."), QStringLiteral("Discard"),
        QStringLiteral("Keep Editing"), window());
    dialog->setObjectName(QStringLiteral("meetingNotesLeaveConfirmation"));
    dialog->addPreferredChoice(QStringLiteral("Save"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_leaveConfirmation = dialog;
    // Whatever the answer, the window takes the keyboard back once the
    // question is gone: until then the question may still hold it.
    connect(dialog, &QObject::destroyed, window(), [owner = QPointer<QWidget>(window())] {
        if (owner && owner->isVisible()) {
            owner->activateWindow();
        }
    });
    connect(dialog, &QDialog::finished, this, [this](int result) {
        // Both members are cleared before anything runs, so a new request made from `leave` starts
        // afresh. Moving the callback into a local also keeps it alive if it destroys this
        // section.
        m_leaveConfirmation = nullptr;
        std::function<void()> leave = std::exchange(m_pendingLeave, {});
        const auto keepEditing = [this] { m_editorText->setFocus(Qt::OtherFocusReason); };
        if (result == ConfirmationDialog::preferredResult) {
            saveEditedNotes();
            // A failed save keeps the editor, its text and the page; the
            // detail shows why.
            if (m_isEditing) {
                keepEditing();
                return;
            }
        } else if (result == QDialog::Accepted) {
            // Discard leaves the record untouched. Closing the editor also makes
            // hasUnsavedChanges() false, so a way out that asks again is not held up.
            setEditing(false);
        } else {
            // Any other result, such as a rejected dialog, keeps the editor open and drops the
            // pending way out.
            keepEditing();
            return;
        }
        // Calling an empty std::function would throw. This stays the last step, since no member
        // may be touched once the section could be gone.
        if (leave) {
            leave();
        }
    });
    // open() returns at once and the answer arrives through finished, so true means the caller has
    // to wait.
    dialog->open();
    return true;
}

}  // namespace lirva
