// A recording that ends with the process: Lirva's meeting controller runs in
// a child process on a private audio server and records a call; the test
// ends it with SIGKILL, SIGTERM or a quit, or kills it while it finishes,
// and each meeting ends with what both sides said: from the live transcript
// a quit saved, or from the files at the next launch, in this process.

#include "App/SharedModelContainer.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Meetings/MeetingNotesEngine.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "Paths/AppPaths.hpp"
#include "Process/TerminationSignalWatcher.hpp"

#include "AudioFiles.hpp"
#include "ControllerFixture.hpp"
#include "PulseAudioServer.hpp"
#include "SpokenAudio.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

using namespace lirva;

namespace {

// Starts the test binary again as child processes that record, ends each one differently, and then
// checks what recovery makes of the folders they leave. Environment variables tell a child its
// role, the call's process and its folders; after that the two sides talk over pipes, the child
// printing "recording <id>" and "stopped", the parent writing "quit" or "stop". The order matters:
// all children must be recording before the speech is played, and all must have exited before the
// parent opens their stores. The parent then takes on one child's folders at a time and runs the
// recovery there.
const QString zoom = QStringLiteral("us.zoom.xos");
const char* const childRole = "LIRVA_TEST_RECORDING_CHILD";
const char* const callProcess = "LIRVA_TEST_CALL_PID";

// The path follows the environment at the moment of the call, so the same function opens the
// child's store in the child and, under Child::Folders, in the parent. Null when the store cannot
// be opened, which both callers assert on.
std::unique_ptr<ObjectStore> openStore()
{
    ObjectStore::Configuration configuration;
    configuration.entities = applicationEntities();
    configuration.path = paths::defaultStoreFile();
    auto opened = ObjectStore::open(std::move(configuration));
    return opened ? std::move(*opened) : nullptr;
}

// Null for an empty store and for two or more meetings alike, so the caller's assertion also
// catches a recording that was stored twice.
std::shared_ptr<Meeting> onlyMeeting(ObjectStore& store)
{
    const auto all = store.mainContext().fetch<Meeting>().value();
    return all.size() == 1 ? all.front() : nullptr;
}

// A failed meeting counts as ended too, so the wait for recovery stops at once and the test can
// print the failure reason instead of running into its timeout.
bool hasEnded(const Meeting& meeting)
{
    const MeetingState state = meeting.state();
    return state == MeetingState::ready || state == MeetingState::transcriptOnly || state == MeetingState::failed;
}

/// The child's side: Lirva's meeting controller over the live engine and a
/// store in the child's own folders, wired to the ways out as the
/// application wires them. It records the call, says "recording <id>",
/// then takes "quit" (what "Quit Lirva" does) or "stop" from its input.
void runRecordingChild()
{
    // SIGTERM is turned into an ordinary quit() of the event loop, so it takes the same way out as
    // the "quit" command and the process exits normally.
    TerminationSignalWatcher::installHandlers();
    TerminationSignalWatcher watcher;
    QObject::connect(&watcher, &TerminationSignalWatcher::terminationRequested, qApp,
                     [] { QCoreApplication::quit(); });

    auto defaults = std::make_shared<DefaultsStore>(paths::preferencesFile());
    auto preferences = std::make_shared<MeetingNotesPreferences>(defaults);
    preferences->setEnabled(true);
    paths::makePrivateFolders(paths::applicationSupportDirectory());
    // The controller gets a plain pointer into this store, so the store is declared first and is
    // destroyed after the controller.
    auto store = openStore();
    ASSERT_TRUE(store);
    MeetingNotesController meetings(MeetingNotesEngine::live(defaults), preferences);
    meetings.setModelContext(&store->mainContext());
    // Both ways of quitting emit aboutToQuit while the controller and the store are still alive,
    // so the recording can be stopped and saved before this function returns.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &meetings, [&] { meetings.stopRecordingForQuit(); });

    // The permission check answers from its own thread.
    meetings.refreshPermissions();
    ASSERT_TRUE(test::waitUntil([&] { return meetings.microphonePermission() == MeetingPermissionState::granted; }));
    const auto pid = qEnvironmentVariable(callProcess).toLongLong();
    meetings.startRecording(CallApp{zoom, QStringLiteral("Zoom"), pid});
    ASSERT_TRUE(meetings.isRecording()) << meetings.errorMessage().value_or(QString()).toStdString();
    const QUuid id = meetings.recording()->meetingID;
    const QDir folder(*Meeting::recordingDirectory(id));
    // The parent plays the speech and sends its signals only after the announcement below, so both
    // files must exist by then; otherwise a kill could find one side without any file.
    ASSERT_TRUE(test::waitUntil(
        [&] { return folder.exists(QStringLiteral("me.caf")) && folder.exists(QStringLiteral("them.caf")); }, 20000))
        << meetings.errorMessage().value_or(QString()).toStdString();
    // The output is a pipe and therefore buffered; std::endl flushes it. Without the flush the
    // parent would wait in vain, and a SIGKILL would lose the line.
    std::cout << "recording " << id.toString(QUuid::WithoutBraces).toStdString() << std::endl;

    // Commands are read from the event loop, not in a blocking loop, because the recording and the
    // signal watcher need that loop to keep running.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, qApp, [&] {
        char line[64] = {};
        // At most 63 bytes are taken. An error or the end of input gives an empty command that
        // matches nothing, and comparing prefixes lets the newline after the word pass.
        const ssize_t count = ::read(STDIN_FILENO, line, sizeof(line) - 1);
        const std::string command(line, count > 0 ? std::size_t(count) : 0);
        if (command.rfind("quit", 0) == 0) {
            QCoreApplication::quit();
        } else if (command.rfind("stop", 0) == 0) {
            meetings.stopRecording();
            std::cout << "stopped" << std::endl;
        }
    });
    QCoreApplication::exec();
}

TEST(RecordingChild, Records)
{
    // A normal run of the whole suite comes through here as well and must not start a recording;
    // the variable is set only by Child::environment().
    if (!qEnvironmentVariableIsSet(childRole)) {
        GTEST_SKIP() << "runs only as the child of an interruption test";
    }
    runRecordingChild();
}

/// One run of Lirva in a child process, with folders of its own.
struct Child {
    // Declared before the process, so it is destroyed after it: QProcess ends a child that is
    // still running before the folders under it are removed.
    QTemporaryDir root;
    QProcess process;
    // All the child has printed so far, its gtest messages included. It grows only while this
    // process handles events, so waiting for a line must let the event loop run.
    QString output;
    QUuid meetingID;

    // Builds on this process's own environment, so the child inherits whatever is set here, and
    // then puts the role, the call and three private folders over it. Folders calls it with 0
    // because it needs only the folder paths.
    QProcessEnvironment environment(qint64 callPid) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childRole), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(callProcess), QString::number(callPid));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        return environment;
    }

    void start(qint64 callPid)
    {
        // A runtime folder must belong to its user alone, so it is made here with owner-only
        // permissions before the child starts.
        QDir(root.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process.setProcessEnvironment(environment(callPid));
        // Standard error goes straight to the test's own, which leaves standard output to the
        // lines the parent parses.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { output += QString::fromLocal8Bit(process.readAllStandardOutput()); });
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RecordingChild.*")});
    }

    bool said(const QString& line) const { return output.contains(line); }

    /// Points this process's folders at the child's while it lives.
    class Folders {
    public:
        explicit Folders(const Child& child)
        {
            for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
                // The old value is kept before it is overwritten, so the destructor can put it
                // back for the next child.
                m_saved.emplace_back(name, qgetenv(name));
                qputenv(name, child.environment(0).value(QString::fromLatin1(name)).toLocal8Bit());
            }
        }
        ~Folders()
        {
            for (const auto& [name, value] : m_saved) {
                // A null value means the variable was not set before, which differs from set but
                // empty, so it is removed again instead of being set to nothing.
                value.isNull() ? qunsetenv(name) : qputenv(name, value);
            }
        }

    private:
        std::vector<std::pair<const char*, QByteArray>> m_saved;
    };
};

TEST(MeetingInterruptionTest, EveryEndOfTheProcessLeavesAMeetingTheNextLaunchRecoversWithBothSides)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    // The far side speaks in the call; then the user, whom the call does not
    // play (the microphone, the null sink's monitor, hears both: what it
    // hears of the call is echo, which the transcript leaves out).
    const QString theirs = QDir(server.folder().path()).filePath(QStringLiteral("theirs.wav"));
    const QString mine = QDir(server.folder().path()).filePath(QStringLiteral("mine.wav"));
    for (const auto& [file, sentence] : {std::pair(theirs, QStringLiteral("Hello there, how are you today?")),
                                         std::pair(mine, QStringLiteral("Please send the report before Friday."))}) {
        const QString spoken =
            test::writeSpokenAudio(file, {sentence}, 48000, 2, QStringLiteral("signed-integer"), 0.3);
        ASSERT_TRUE(spoken.isEmpty()) << qPrintable(spoken);
    }
    // This client plays the part of the call: it records to nowhere under the call's application
    // id, and its process id is the one the children are told to record.
    auto call = server.startClient(QStringLiteral("parecord"), {"--property=application.id=zoom", "--file-format=wav",
                                                                QStringLiteral("/dev/null")});
    ASSERT_TRUE(call);

    // Four runs record the same call side by side, each ended its own way.
    enum class End { kill, terminate, quit, killWhileFinishing };
    const std::vector<std::pair<End, const char*>> ends{{End::kill, "SIGKILL"},
                                                        {End::terminate, "SIGTERM"},
                                                        {End::quit, "Quit"},
                                                        {End::killWhileFinishing, "SIGKILL while finishing"}};
    // Held by pointer because a Child cannot be moved: it contains QObjects, and the connection
    // made in start() captures its address, which must stay the same while the vector grows.
    std::vector<std::unique_ptr<Child>> children;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        children.push_back(std::make_unique<Child>());
        children.back()->start(call->processId());
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
        Child& child = *children[i];
        // A failed assertion in a child is printed to the same output, so this message shows why
        // the recording did not begin.
        ASSERT_TRUE(test::waitUntil([&] { return child.said(QStringLiteral("recording ")); }, 60000))
            << ends[i].second << ": " << child.output.toStdString();
        // The id is what stands between the first "recording " and the end of that line:
        // "recording 1234-ab\nstopped" gives "1234-ab".
        child.meetingID = QUuid(child.output.section(QStringLiteral("recording "), 1).section(u'\n', 0, 0));
    }

    // Each player must exit before the next one starts, so the two voices do not overlap, and only
    // the first carries the call's application id.
    for (const QStringList& arguments : {QStringList{"--property=application.id=zoom", theirs}, QStringList{mine}}) {
        auto player = server.startClient(QStringLiteral("paplay"), arguments);
        ASSERT_TRUE(player);
        ASSERT_TRUE(test::waitUntil([&] { return player->state() == QProcess::NotRunning; }, 60000));
    }

    for (std::size_t i = 0; i < ends.size(); ++i) {
        QProcess& process = children[i]->process;
        switch (ends[i].first) {
        case End::kill:
            ::kill(pid_t(process.processId()), SIGKILL);
            break;
        case End::terminate:
            ::kill(pid_t(process.processId()), SIGTERM);
            break;
        case End::quit:
            process.write("quit\n");
            break;
        case End::killWhileFinishing:
            process.write("stop\n");
            // The kill has to land after the child has acted on "stop". Sent straight after the
            // write, it could arrive before the command was read and repeat the plain SIGKILL
            // case.
            ASSERT_TRUE(test::waitUntil([&] { return children[i]->said(QStringLiteral("stopped")); }, 20000));
            ::kill(pid_t(process.processId()), SIGKILL);
            break;
        }
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
        QProcess& process = children[i]->process;
        ASSERT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000)) << ends[i].second;
        const bool killed = ends[i].first == End::kill || ends[i].first == End::killWhileFinishing;
        // Qt reports a process ended by a signal as CrashExit. The SIGTERM child must count as a
        // normal exit, which shows that the signal was handled and did not end the process itself.
        EXPECT_EQ(process.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit) << ends[i].second;
    }
    // Stopped only after the last child has exited, so the end of the call cannot be what ended a
    // recording.
    test::PulseAudioServer::stopClient(*call);

    for (std::size_t i = 0; i < ends.size(); ++i) {
        const Child& child = *children[i];
        const char* name = ends[i].second;
        // Declared before the store and the controller, so both are gone before the environment is
        // switched back at the end of the pass.
        Child::Folders folders(child);
        auto store = openStore();
        ASSERT_TRUE(store) << name;
        const auto left = onlyMeeting(*store);
        ASSERT_TRUE(left) << name;
        EXPECT_EQ(left->id.get(), child.meetingID) << name;
        // A quit saves the live transcript when it holds all the audio, and
        // the audio goes with it; otherwise the files stay for this launch.
        const bool savedLive = left->state() == MeetingState::transcriptOnly;
        if (ends[i].first == End::terminate || ends[i].first == End::quit) {
            // Stopped as Stop stops, with its end.
            EXPECT_TRUE(savedLive || left->state() == MeetingState::finishingTranscript)
                << name << ": " << rawValue(left->state()).toStdString();
            EXPECT_TRUE(left->endedAt.get().has_value()) << name;
        }
        // Holds for all four ends: the audio folder is there exactly when the transcript was not
        // saved live.
        EXPECT_EQ(QFileInfo::exists(*Meeting::recordingDirectory(child.meetingID)), !savedLive) << name;

        const QDir audio(*Meeting::recordingDirectory(child.meetingID));
        // Gathered only for the failure messages further down, and before the recovery, which
        // removes the folder. After a live save the files are already gone and read as unreadable.
        std::string lengths;
        for (const char* file : {"me.caf", "them.caf"}) {
            const auto contents = test::readAudioFile(audio.filePath(QString::fromLatin1(file)));
            if (!contents) {
                lengths += std::string(file) + " unreadable; ";
                continue;
            }
            const auto onsets = test::soundOnsets(*contents);
            // The length in seconds is frames over sample rate, so 72000 frames at 48000 read as
            // 1.500000 s.
            lengths += std::string(file) + " " + std::to_string(double(contents->frames()) / contents->sampleRate)
                       + " s, peak " + std::to_string(contents->peak()) + ", sound from "
                       + (onsets.empty() ? std::string("nowhere") : std::to_string(onsets.front())) + " s; ";
        }

        // The next launch.
        auto defaults = std::make_shared<DefaultsStore>(paths::preferencesFile());
        MeetingNotesController meetings(MeetingNotesEngine::live(defaults),
                                        std::make_shared<MeetingNotesPreferences>(defaults));
        meetings.setModelContext(&store->mainContext());
        meetings.recoverInterruptedMeetings();
        // The meeting comes from the context the controller was given, so the recovery's changes
        // show on this object. One that was saved live has already ended and passes at once.
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*left); }, 120000)) << name;

        EXPECT_EQ(left->state(), MeetingState::transcriptOnly)
            << name << ": " << left->failureReason.get().value_or(QString()).toStdString();
        const auto segments = left->segments();
        const auto by = [&](MeetingSpeaker speaker) {
            return std::count_if(segments.begin(), segments.end(), [&](const auto& s) { return s.speaker == speaker; });
        };
        // One segment per side is enough, since how a sentence is cut into segments is not what is
        // tested.
        EXPECT_GE(by(MeetingSpeaker::me), 1) << name << ", " << lengths;
        EXPECT_GE(by(MeetingSpeaker::them), 1) << name << ", " << lengths;
        EXPECT_FALSE(QFileInfo::exists(*Meeting::recordingDirectory(child.meetingID))) << name;
    }
}

}  // namespace
