/*
 * Shows the one meeting status or action that fits the moment, with a notice about saving beneath
 * it when there is one. Signals from the meeting controller and its preferences do not patch
 * single widgets but lead to rebuild(), which empties the column, asks currentContent() which case
 * applies and lets that case's builder fill the column again. With neither content nor notice the
 * card hides itself. Showing the card calls refreshPermissions(), and a changed microphone
 * permission in turn rebuilds it.
 */
#include "Notch/Views/MeetingHomeCard.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/NotchCompactButton.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// A plain button: a symbol before a text, no chrome. Its title is also the
/// button's own text, and its symbol its `symbolName`.
NotchCompactButton* plainSymbolButton(const QString& title, const QString& symbol, TextStyle style, TextRole role,
                                      QWidget* parent)
{
    auto* button = new NotchCompactButton(parent);
    button->setText(title);
    button->setProperty("symbolName", symbol);
    button->setFocusPolicy(Qt::TabFocus);
    // Maximum lets the button shrink below its preferred width but not stretch beyond it, so the
    // clickable area stays close around the symbol and text.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    auto* label = new QLabel(title, button);
    WindowStyle::apply(label, style, role);
    // The label is styled first because the glyph takes its size from the label's font: a text
    // height of 16 gives a glyph of 15.
    auto* glyph = new SymbolView(symbol, label->fontMetrics().height() - 1, role, button);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(label, 0, Qt::AlignVCenter);
    NotchCompactButton::makeFace(glyph);
    NotchCompactButton::makeFace(label);
    return button;
}

}  // namespace

MeetingHomeCard::MeetingHomeCard(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchMeetingHomeCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    MeetingNotesController& meetings = appController.meetings();
    // These signals have to share one signature to stand in one list. The preferences are another
    // sender and are connected on their own below.
    for (auto signal : {&MeetingNotesController::recordingChanged, &MeetingNotesController::readyMeetingChanged,
                        &MeetingNotesController::microphonePermissionChanged,
                        &MeetingNotesController::audioUnsavedChanged,
                        &MeetingNotesController::waitingMeetingsChanged}) {
        connect(&meetings, signal, this, &MeetingHomeCard::rebuild);
    }
    connect(&meetings.preferences(), &MeetingNotesPreferences::enabledChanged, this, &MeetingHomeCard::rebuild);
    // Run once here so that content() and the card's visibility are right before any signal
    // arrives.
    rebuild();
}

// Zero takes the plural: "0 notes".
QString MeetingHomeCard::noteCountText(int count)
{
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

QString MeetingHomeCard::readyNoticeText(bool ready)
{
    return ready ? QStringLiteral("Meeting notes ready \u00B7 Open") : QStringLiteral("Meeting saved \u00B7 Open");
}

void MeetingHomeCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for instance when a minimized window
    // is restored. Only a showing that the application itself brought about asks for the
    // permissions again.
    if (m_appController && !event->spontaneous()) {
        m_appController->meetings().refreshPermissions();
    }
}

// The order of the tests is the order of precedence: a recording in progress hides the notice of
// an earlier finished meeting, and that notice hides the start button. Without a controller there
// is nothing to show.
MeetingHomeCard::Content MeetingHomeCard::currentContent() const
{
    if (!m_appController) {
        return Content::none;
    }
    MeetingNotesController& meetings = m_appController->meetings();
    if (meetings.isRecording()) {
        return Content::recording;
    }
    if (meetings.readyMeetingID()) {
        return Content::readyNotice;
    }
    // Both are needed: with no engine, or with meeting notes turned off, not even the setup button
    // appears.
    if (meetings.engine() && meetings.preferences().isEnabled()) {
        // Every state but granted leads to setup, a missing audio server included;
        // addStartButton() tells that one apart in its tooltip.
        return meetings.microphonePermission() == MeetingPermissionState::granted ? Content::takeNotes
                                                                                  : Content::setUp;
    }
    return Content::none;
}

// Leaves the layout, m_content and m_showsStorageNotice in agreement with one reading of the
// controller's state.
void MeetingHomeCard::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden first, so that what it holds reports leaving the screen.
            widget->hide();
            // Deferred because a rebuild can start from a click inside the card: if Stop changes
            // the recording at once, its button is still handling that click and must outlive it.
            widget->deleteLater();
        }
        // takeAt() gave up the item, which has to be deleted apart from its widget.
        delete item;
    }
    m_content = currentContent();
    std::optional<QString> notice;
    if (m_appController) {
        AppController& controller = *m_appController;
        switch (m_content) {
        case Content::recording:
            addRecordingCard(controller);
            break;
        case Content::readyNotice:
            addReadyNotice(controller);
            break;
        case Content::takeNotes:
            addStartButton(controller, true);
            break;
        case Content::setUp:
            addStartButton(controller, false);
            break;
        case Content::none:
            break;
        }
        // Asked for whatever the content is, so the notice can stand alone, with Content::none
        // above it.
        notice = controller.meetings().storageNotice();
        if (notice) {
            addStorageNotice(*notice);
        }
    }
    m_showsStorageNotice = notice.has_value();
    // Shown at once, not on the next turn of the loop as a layout would.
    for (int index = 0; index < m_column->count(); ++index) {
        if (QWidget* widget = m_column->itemAt(index)->widget()) {
            widget->show();
        }
    }
    // Comes after the column and both members are settled, because showing the card can run
    // showEvent() at once, and a permission change from there can enter rebuild() again.
    setVisible(m_content != Content::none || m_showsStorageNotice);
    // The column may now want another height, so the layout around the card has to ask for its
    // size again.
    updateGeometry();
}

// Adds its row at the end of the column, so rebuild() calls it after the content's builder to keep
// the notice at the bottom.
void MeetingHomeCard::addStorageNotice(const QString& notice)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("notchMeetingStorageNotice"));
    auto* line = new QHBoxLayout(row);
    // The column has no spacing, so these 6 pixels on top are what separates the notice from the
    // content above.
    line->setContentsMargins(0, 6, 0, 0);
    line->setSpacing(6);
    auto* text = new QLabel(notice, row);
    text->setObjectName(QStringLiteral("notchMeetingStorageNoticeText"));
    // Plain text shows the notice as it is written; a label left to detect the format could take
    // angle brackets in it for markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    WindowStyle::apply(text, TextStyle::caption, TextRole::secondary);
    auto* glyph = new SymbolView(QStringLiteral("exclamationmark.triangle"), text->fontMetrics().height() - 2,
                                 TextRole::secondary, row);
    // Aligned to the top, so that the glyph stays beside the first line when the text wraps.
    line->addWidget(glyph, 0, Qt::AlignTop);
    line->addWidget(text, 1, Qt::AlignTop);
    m_column->addWidget(row);
}

// The source name and the note count are read once, while the card is built; a later value appears
// with the next rebuild.
void MeetingHomeCard::addRecordingCard(AppController& controller)
{
    MeetingNotesController& meetings = controller.meetings();
    const QPointer<AppController> weak(&controller);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("notchMeetingRecordingCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* elapsed = new RecordingElapsedLabel(controller, WindowStyle::font(TextStyle::caption, QFont::DemiBold), card);
    // The time keeps its preferred width, and the column with the source name takes what is left.
    elapsed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(elapsed, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* source = new ElidedLabel(meetings.recordingSourceName(), 1, card);
    source->setObjectName(QStringLiteral("notchMeetingSourceName"));
    WindowStyle::apply(source, TextStyle::callout, QFont::DemiBold);
    // Counts as 0 notes if the controller has no recording to give.
    auto* notes = new QLabel(noteCountText(meetings.recording() ? meetings.recording()->jotCount : 0), card);
    notes->setObjectName(QStringLiteral("notchMeetingNoteCount"));
    WindowStyle::apply(notes, TextStyle::caption, TextRole::secondary);
    column->addWidget(source);
    column->addWidget(notes);
    row->addLayout(column, 1);

    auto* addNote = new WindowButton(QStringLiteral("Add Note"), WindowButton::Kind::bordered, card);
    addNote->setObjectName(QStringLiteral("notchMeetingAddNoteButton"));
    addNote->setToolTip(controller.shortcutStatusText());
    // With the card as context, the connection ends when the card is deleted.
    connect(addNote, &QAbstractButton::clicked, card, [weak] {
        if (weak) {
            weak->showQuickCapture();
        }
    });
    // The tooltip follows the shortcut's status without a rebuild. The button is the context here,
    // so the lambda no longer runs once the button it captured is gone.
    connect(&controller, &AppController::shortcutStatusChanged, addNote,
            [addNote, weak] { addNote->setToolTip(weak ? weak->shortcutStatusText() : QString()); });
    auto* stop = new WindowButton(QStringLiteral("Stop"), WindowButton::Kind::prominent, card);
    stop->setObjectName(QStringLiteral("notchMeetingStopButton"));
    stop->setAccessibleName(QStringLiteral("Stop meeting notes"));
    NotchProminentButtonModifier::apply(stop);
    connect(stop, &QAbstractButton::clicked, card, [weak] {
        if (weak) {
            weak->meetings().stopRecording();
        }
    });
    row->addWidget(addNote, 0, Qt::AlignVCenter);
    row->addWidget(stop, 0, Qt::AlignVCenter);
    m_column->addWidget(card);
}

// Call only while readyMeetingID() holds a value, as it is dereferenced here; currentContent()
// returns readyNotice in just that case.
void MeetingHomeCard::addReadyNotice(AppController& controller)
{
    MeetingNotesController& meetings = controller.meetings();
    const QPointer<AppController> weak(&controller);
    auto* open = plainSymbolButton(readyNoticeText(meetings.readyMeetingState() == MeetingState::ready),
                                   QStringLiteral("doc.text"), TextStyle::callout, TextRole::primary, this);
    open->setObjectName(QStringLiteral("notchMeetingNotesReadyButton"));
    // The meeting the notice showed, even if another becomes ready meanwhile.
    const QUuid meetingID = *meetings.readyMeetingID();
    connect(open, &QAbstractButton::clicked, this, [weak, meetingID] {
        if (!weak) {
            return;
        }
        // The notch folds away first, and the meeting is chosen before the main window is asked to
        // come forward.
        weak->collapseNotch();
        weak->meetings().reviewMeeting(meetingID);
        bringMainWindowForward(*weak);
    });
    // An aligned item keeps its preferred width and is centered instead of being stretched across
    // the column.
    m_column->addWidget(open, 0, Qt::AlignHCenter);
}

// The two forms differ in text, object name and action: with the microphone granted a click starts
// the notes, otherwise it asks for the meeting notes settings.
void MeetingHomeCard::addStartButton(AppController& controller, bool granted)
{
    const QPointer<AppController> weak(&controller);
    auto* button = plainSymbolButton(granted ? QStringLiteral("Take Meeting Notes")
                                             : QStringLiteral("Set Up Meeting Notes"),
                                     QStringLiteral("waveform.badge.mic"), TextStyle::caption, TextRole::secondary,
                                     this);
    if (granted) {
        button->setObjectName(QStringLiteral("notchStartMeetingNotesButton"));
        connect(button, &QAbstractButton::clicked, this, [weak] {
            if (weak) {
                weak->startMeetingNotes();
            }
        });
    } else {
        button->setObjectName(QStringLiteral("notchMeetingSetupButton"));
        // As the Settings rows say it: without an audio server no permission helps.
        const bool noAudioServer =
            controller.meetings().microphonePermission() == MeetingPermissionState::noAudioServer;
        button->setToolTip(noAudioServer ? QStringLiteral("No audio server answers. Start PulseAudio or PipeWire.")
                                         : QStringLiteral("Allow microphone access in Settings"));
        connect(button, &QAbstractButton::clicked, this, [weak] {
            if (weak) {
                requestMeetingNotesSettings(*weak);
            }
        });
    }
    m_column->addWidget(button, 0, Qt::AlignHCenter);
}

}  // namespace lirva
