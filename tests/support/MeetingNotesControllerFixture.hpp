#pragma once

// A meeting controller over fakes: the four services and the capture
// authorisation, timers on a clock moved by hand, a movable wall clock, a
// pasteboard, a defaults store and, when asked, a real object store in a
// temporary folder. Sessions write their meeting's audio files when started.
// The controller's parts that finish and recover meetings are tested over
// the same fakes and store, without a controller.

#include "ControllerFixture.hpp"
#include "FakeMeetingServices.hpp"
#include "FullDiskWrites.hpp"
#include "ManualTimerDriver.hpp"
#include "TemporaryXdgFolders.hpp"

#include "App/SharedModelContainer.hpp"
#include "Meetings/InterruptedMeetingRecovery.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingFinisher.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "ObjectStore/ObjectStore.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lirva::test {

class MeetingNotesControllerFixture {
public:
    MeetingNotesControllerFixture()
    {
        services.transcription->prepareSession = [](FakeRecordingSession& session) { session.writesAudio = true; };
    }

    /// Makes the controller, with the fake engine or without an engine, and
    /// counts its `onStateChange` calls.
    template <class Controller = MeetingNotesController>
    Controller& makeController(bool withEngine = true)
    {
        // The last controller goes first: going away, it clears the
        // callbacks it set on the shared fake services, which the new one
        // sets again.
        controller.reset();
        preferences = std::make_shared<MeetingNotesPreferences>(defaults);
        MeetingNotesController::Environment environment;
        environment.now = [this] { return now; };
        environment.makeTimer = timers.factory();
        environment.captureAuthorization = services.captureAuthorization;
        environment.pasteboard = pasteboard;
        auto made = std::make_unique<Controller>(withEngine ? services.engine() : nullptr, preferences,
                                                 std::move(environment));
        made->onStateChange = [this] { ++stateChanges; };
        Controller& result = *made;
        controller = std::move(made);
        return result;
    }

    /// Makes a finisher without a controller, over the fake engine or
    /// without an engine, on a new store. It counts its `onStateChange`
    /// calls in `stateChanges`, keeps its other reports below and takes
    /// `recordedMeeting` as the meeting being recorded.
    MeetingFinisher& makeFinisher(bool withEngine = true)
    {
        MeetingFinisher::Collaborators collaborators;
        collaborators.engine = withEngine ? services.engine() : nullptr;
        collaborators.retryTimer = timers.factory()();
        collaborators.recordedMeeting = [this] { return recordedMeeting; };
        collaborators.onStateChange = [this] { ++stateChanges; };
        collaborators.onNotesModelAvailability = [this](const MeetingNotesModelAvailability& availability) {
            availabilityReports.push_back(availability);
        };
        collaborators.onReady = [this](const QUuid& id, MeetingState state) { readyReports.emplace_back(id, state); };
        collaborators.onWaitingStored = [this] { ++waitingStoredReports; };
        collaborators.onWaitingMeetingsChanged = [this] {
            waitingMeetingReports.push_back(finisher->waitingMeetingIDs());
        };
        finisher = std::make_unique<MeetingFinisher>(std::move(collaborators));
        finisher->setModelContext(&openStore());
        return *finisher;
    }

    /// Makes a recovery over the finisher of `makeFinisher`, saving through
    /// it and counting the saves in `recoverySaves`.
    InterruptedMeetingRecovery& makeRecovery()
    {
        recovery = std::make_unique<InterruptedMeetingRecovery>(*finisher, [this] {
            ++recoverySaves;
            return finisher->saveContextQuietly();
        });
        return *recovery;
    }

    /// Opens a store in the temporary folder; its main context.
    ModelContext& openStore()
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = folders.storeFile();
        auto opened = ObjectStore::open(std::move(configuration));
        store = opened ? std::move(*opened) : nullptr;
        return store->mainContext();
    }

    /// Opens a store in the temporary folder and hands its context to the controller.
    ModelContext& attachStore()
    {
        ModelContext& context = openStore();
        controller->setModelContext(&context);
        return context;
    }

    /// The next save of the store fails as a write error would.
    /// Recording sessions from here on write their audio and hold their
    /// answers until the test gives them.
    void holdSessionAnswers()
    {
        services.transcription->prepareSession = [](FakeRecordingSession& session) {
            session.writesAudio = true;
            session.holdsAnswers = true;
        };
    }

    void failNextSave() { store->mainContext().failNextSave(); }
    /// The next save of the store fails as on a full disk: for want of room.
    static void failNextSaveForWantOfRoom() { FullDiskWrites::refuseNextWrite(); }
    /// The next save of the store fails, for want of room or not.
    void failNextSave(bool forWantOfRoom) { forWantOfRoom ? failNextSaveForWantOfRoom() : failNextSave(); }

    /// Turns meeting notes on in the settings and starts detection, as the
    /// application's start does.
    void startDetecting()
    {
        preferences->setEnabled(true);
        controller->updateCallDetection();
    }

    /// Turns meeting notes on, attaches the store when none is, and starts a
    /// recording of `app` (none: as the controller chooses); the session
    /// made, or none when nothing started.
    std::shared_ptr<FakeRecordingSession> record(const std::optional<CallApp>& app = std::nullopt)
    {
        preferences->setEnabled(true);
        if (!store) {
            attachStore();
        }
        const auto& sessions = services.transcription->sessions;
        const std::size_t before = sessions.size();
        controller->startRecording(app);
        return sessions.size() > before ? sessions.back() : nullptr;
    }

    /// The meeting with this identifier in the controller's context.
    std::shared_ptr<Meeting> meeting(const QUuid& id) const
    {
        FetchDescriptor<Meeting> descriptor;
        descriptor.predicate = Meeting::withID(id);
        auto found = store->mainContext().fetch(descriptor);
        return found && !found->empty() ? found->front() : nullptr;
    }

    /// Every meeting in the controller's context.
    std::vector<std::shared_ptr<Meeting>> meetings() const { return store->mainContext().fetch<Meeting>().value(); }

    /// Inserts and saves a meeting as an earlier run left it.
    std::shared_ptr<Meeting> addMeeting(const QString& stateRawValue, std::vector<TranscriptSegment> segments = {},
                                        std::vector<MeetingJot> jots = {},
                                        std::optional<QDateTime> endedAt = std::nullopt)
    {
        auto made = Meeting::make(QUuid::createUuid(), QStringLiteral("Earlier"), std::nullopt, std::nullopt,
                                  now.addSecs(-3600), MeetingState::recording, false);
        made->stateRawValue = stateRawValue;
        made->setSegments(segments);
        made->setJots(jots);
        made->endedAt = endedAt;
        store->mainContext().insert(made);
        EXPECT_TRUE(store->mainContext().save().has_value());
        return made;
    }

    static QString audioFolder(const QUuid& id) { return Meeting::recordingDirectory(id).value(); }
    static bool hasAudioFolder(const QUuid& id) { return QFileInfo::exists(audioFolder(id)); }

    /// Writes one of a meeting's audio files ("me.caf" or "them.caf"), last
    /// modified at `modified` when given.
    static void writeAudio(const QUuid& id, const QString& name, const std::optional<QDateTime>& modified = {})
    {
        ASSERT_TRUE(QDir().mkpath(audioFolder(id)));
        QFile file(QDir(audioFolder(id)).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("caff");
        // Written out first, or the close would stamp the file again.
        ASSERT_TRUE(file.flush());
        if (modified) {
            ASSERT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
        }
    }

    /// The meetings as the store's file holds them, through a store of their own.
    struct SavedMeetings {
        std::unique_ptr<ObjectStore> store;
        /// Declared after the store, so they end before it.
        std::vector<std::shared_ptr<Meeting>> all;

        std::shared_ptr<Meeting> find(const QUuid& id) const
        {
            for (const auto& meeting : all) {
                if (meeting->id.get() == id) {
                    return meeting;
                }
            }
            return nullptr;
        }
    };
    SavedMeetings saved() const
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = folders.storeFile();
        auto opened = ObjectStore::open(std::move(configuration));
        SavedMeetings result;
        if (!opened) {
            ADD_FAILURE() << "the store file does not open";
            return result;
        }
        result.store = std::move(*opened);
        result.all = result.store->mainContext().fetch<Meeting>().value();
        return result;
    }

    TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    FakeMeetingServices services;
    ManualTimerDriver timers;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    std::shared_ptr<MeetingNotesPreferences> preferences;
    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<MeetingNotesController> controller;
    int stateChanges = 0;

    // A finisher and a recovery on their own, and what they reported.
    std::unique_ptr<MeetingFinisher> finisher;
    std::unique_ptr<InterruptedMeetingRecovery> recovery;
    std::shared_ptr<Meeting> recordedMeeting;
    std::vector<std::pair<QUuid, MeetingState>> readyReports;
    std::vector<MeetingNotesModelAvailability> availabilityReports;
    int waitingStoredReports = 0;
    std::vector<QSet<QUuid>> waitingMeetingReports;
    int recoverySaves = 0;
};

}  // namespace lirva::test
