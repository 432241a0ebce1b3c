#include "Notch/Views/MeetingHomeCard.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lirva {

MeetingHomeCard::MeetingHomeCard(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchMeetingHomeCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    MeetingNotesController& meetings = appController.meetings();
    for (auto signal : {&MeetingNotesController::recordingChanged, &MeetingNotesController::readyMeetingChanged,
                        &MeetingNotesController::microphonePermissionChanged}) {
        connect(&meetings, signal, this, &MeetingHomeCard::rebuild);
    }
    connect(&meetings.preferences(), &MeetingNotesPreferences::enabledChanged, this, &MeetingHomeCard::rebuild);
    rebuild();
}

void MeetingHomeCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appController && !event->spontaneous()) {
        m_appController->meetings().refreshPermissions();
    }
}

void MeetingHomeCard::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item->layout();
        delete item;
    }
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    MeetingNotesController& meetings = controller.meetings();
    const QPointer<AppController> weak(&controller);

    if (meetings.isRecording()) {
        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("notchMeetingRecordingCard"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new RecordingElapsedLabel(controller, WindowStyle::monospacedFont(12, QFont::DemiBold), card));
        row->addStretch();
        auto* addNote = new WindowButton(QStringLiteral("Add Note"), WindowButton::Kind::bordered, card);
        addNote->setObjectName(QStringLiteral("notchMeetingAddNoteButton"));
        addNote->setToolTip(controller.shortcutStatusText());
        connect(addNote, &QAbstractButton::clicked, card, [weak] {
            if (weak) {
                weak->showQuickCapture();
            }
        });
        auto* stop = new WindowButton(QStringLiteral("Stop"), WindowButton::Kind::prominent, card);
        stop->setObjectName(QStringLiteral("notchMeetingStopButton"));
        NotchProminentButtonModifier::apply(stop);
        connect(stop, &QAbstractButton::clicked, card, [weak] {
            if (weak) {
                weak->meetings().stopRecording();
            }
        });
        row->addWidget(addNote);
        row->addWidget(stop);
        m_column->addWidget(card);
    } else if (const auto readyID = meetings.readyMeetingID()) {
        const bool ready = meetings.readyMeetingState() == MeetingState::ready;
        auto* open = new WindowButton(ready ? QStringLiteral("Meeting notes ready \u00B7 Open")
                                            : QStringLiteral("Meeting saved \u00B7 Open"),
                                      WindowButton::Kind::bordered, this);
        open->setObjectName(QStringLiteral("notchMeetingNotesReadyButton"));
        open->setSymbol(QStringLiteral("doc.text"));
        open->setTextStyle(TextStyle::callout);
        // The meeting as the card showed it, even if another becomes ready.
        const QUuid meetingID = *readyID;
        connect(open, &QAbstractButton::clicked, this, [weak, meetingID] {
            if (!weak) {
                return;
            }
            weak->collapseNotch();
            weak->meetings().reviewMeeting(meetingID);
            bringMainWindowForward(*weak);
        });
        m_column->addWidget(open);
    } else if (meetings.engine() && meetings.preferences().isEnabled()) {
        const bool granted = meetings.microphonePermission() == MeetingPermissionState::granted;
        auto* button = new WindowButton(granted ? QStringLiteral("Take Meeting Notes")
                                                : QStringLiteral("Set Up Meeting Notes"),
                                        WindowButton::Kind::bordered, this);
        button->setObjectName(granted ? QStringLiteral("notchStartMeetingNotesButton")
                                      : QStringLiteral("notchMeetingSetupButton"));
        connect(button, &QAbstractButton::clicked, this, [weak, granted] {
            if (!weak) {
                return;
            }
            if (granted) {
                weak->startMeetingNotes();
            } else {
                requestMeetingNotesSettings(*weak);
            }
        });
        m_column->addWidget(button);
    }
    setVisible(m_column->count() > 0);
    updateGeometry();
}

}  // namespace lirva
