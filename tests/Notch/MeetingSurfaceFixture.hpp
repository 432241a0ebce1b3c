#pragma once

// The meeting surfaces of the notch in the real panel: a real meeting
// controller over the fake services (call detector, recording sessions,
// notes generator, permissions), its timers on a clock moved by hand and the
// controller's movable wall clock.

#include "FakeMeetingServices.hpp"
#include "FocusSurfaceFixture.hpp"
#include "ManualTimerDriver.hpp"

#include "Meetings/MeetingNotesController.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/MainWindowController.hpp"

#include <QCoreApplication>

#include <chrono>

namespace lirva::test {

inline const CallApp zoomCall{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 401};

class MeetingSurfaceFixture : public FocusSurfaceFixture {
public:
    MeetingSurfaceFixture()
    {
        f.base.makeMeetings = [this] {
            MeetingNotesController::Environment environment;
            environment.now = [this] { return f.base.now; };
            environment.makeTimer = timers.factory();
            environment.captureAuthorization = services.captureAuthorization;
            environment.pasteboard = f.base.pasteboard;
            auto preferences = std::make_shared<MeetingNotesPreferences>(f.base.defaults);
            return std::make_shared<MeetingNotesController>(withEngine ? services.engine() : nullptr, preferences,
                                                            std::move(environment));
        };
    }

    ~MeetingSurfaceFixture() { closeWindow(); }

    /// Ends the application (the window first) so that the test can start
    /// another over the same store and settings.
    void quit()
    {
        closeWindow();
        f.controller.reset();
        controller = nullptr;
    }

    /// The window goes before the controller it shows.
    void closeWindow()
    {
        if (controller) {
            controller->presentMainWindow = nullptr;
            controller->mainWindowController.reset();
        }
        mainWindow.reset();
    }

    MeetingNotesController& meetings() const { return controller->meetings(); }

    /// After `start`: the main window, which the controller can show.
    void makeWindow()
    {
        mainWindow = std::make_shared<MainWindowController>(*controller, *store);
        controller->mainWindowController = mainWindow;
        std::weak_ptr<MainWindowController> weak = mainWindow;
        controller->presentMainWindow = [weak] {
            if (auto shown = weak.lock()) {
                shown->showWindow();
            }
        };
    }

    /// The page the main window shows.
    MainWindowDestination destination() const { return mainWindow->contentView()->selectedDestination(); }

    /// Before `start`: meeting notes are on, the microphone granted or not.
    void enableMeetingNotes(bool microphoneGranted = true)
    {
        f.base.defaults->set("meetingNotes.enabled", true);
        allowMicrophone(microphoneGranted);
    }

    /// The system's answer on the microphone, read at the next refresh.
    void allowMicrophone(bool granted)
    {
        services.captureAuthorization->status =
            granted ? CaptureAuthorizationStatus::authorized : CaptureAuthorizationStatus::denied;
    }

    /// Starts recording `app` (none: all system audio) and lets `elapsed`
    /// seconds pass on both clocks, the ticker counting them.
    void record(const std::optional<CallApp>& app, qint64 elapsed = 0)
    {
        meetings().preferences().setEnabled(true);
        meetings().startRecording(app);
        QCoreApplication::processEvents();
        passRecordingTime(elapsed);
    }

    /// Moves the wall clock and the timers on by `seconds`.
    void passRecordingTime(qint64 seconds)
    {
        if (seconds <= 0) {
            return;
        }
        f.base.now = f.base.now.addSecs(seconds);
        timers.advance(std::chrono::seconds(seconds));
        QCoreApplication::processEvents();
    }

    /// The call detector reports `app` using audio input.
    void callStarts(const CallApp& app = zoomCall)
    {
        meetings().preferences().setEnabled(true);
        meetings().updateCallDetection();
        services.callDetector->send({app});
        QCoreApplication::processEvents();
    }

    /// Stops the recording, the session answering with one said line (or,
    /// `transcribes` false, failing as the saved files do) and the notes
    /// generator with `notes` (none: no language model), and waits until
    /// the meeting has ended.
    void stopWith(std::optional<MeetingNotesContent> notes, bool transcribes = true)
    {
        for (const auto& session : services.transcription->sessions) {
            if (transcribes) {
                session->finishAnswer =
                    std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0, 2, QStringLiteral("Hello there.")}};
            } else {
                session->finishAnswer =
                    tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("The capture broke."), false});
            }
        }
        if (notes) {
            services.notesGenerator->answers.push_back(*notes);
        } else {
            services.notesGenerator->available =
                MeetingNotesModelAvailability::unavailable(QStringLiteral("No model here."));
        }
        const QUuid id = meetings().recording()->meetingID;
        meetings().stopRecording();
        waitUntil([&] {
            const auto found = controller ? meetingState(id) : std::nullopt;
            return found == MeetingState::ready || found == MeetingState::transcriptOnly
                   || found == MeetingState::failed;
        });
        QCoreApplication::processEvents();
    }

    std::optional<MeetingState> meetingState(const QUuid& id) const
    {
        const auto all = store->mainContext().fetch<Meeting>().value();
        for (const auto& meeting : all) {
            if (meeting->id.get() == id) {
                return meeting->state();
            }
        }
        return std::nullopt;
    }

    FakeMeetingServices services;
    ManualTimerDriver timers;
    /// False makes the meeting controller without an engine.
    bool withEngine = true;
    std::shared_ptr<MainWindowController> mainWindow;
};

}  // namespace lirva::test
