// Meetings one after another through the application, as the user takes
// them: the call raises the prompt on the real notch panel, the meeting
// records (over fake services with a scripted transcript), ends, its notice
// opens the Meetings page of the main window on it. What the application
// keeps once a meeting is over (live objects, heap) must not grow with the
// number of meetings beyond the stored meetings themselves.

#include "../Notch/NotchPanelFixture.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Meetings/Views/MeetingListView.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/MainWindowController.hpp"

#include "FakeMeetingServices.hpp"
#include "LiveHeap.hpp"
#include "MeetingsOverFakeServices.hpp"

#include <QApplication>
#include <QEvent>
#include <QThread>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

// Qt's table of hooks for tools that follow every object (GammaRay's way in).
extern quintptr qtHookData[];

using namespace lirva;
using namespace lirva::test;

namespace {

/// Every QObject alive in the process, followed through Qt's object hooks.
class LiveObjects {
public:
    LiveObjects()
    {
        instance() = this;
        m_previousAdd = qtHookData[addHook];
        m_previousRemove = qtHookData[removeHook];
        qtHookData[addHook] = reinterpret_cast<quintptr>(&added);
        qtHookData[removeHook] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjects()
    {
        qtHookData[addHook] = m_previousAdd;
        qtHookData[removeHook] = m_previousRemove;
        instance() = nullptr;
    }
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;

    /// The objects of the main thread: pools of worker threads grow and
    /// shrink with the machine's load, up to their bound, and are not counted.
    std::size_t count() const
    {
        std::size_t total = 0;
        for (const auto& [name, count] : byClass()) {
            total += std::size_t(count);
        }
        return total;
    }

    /// How many live objects of each class, of the main thread.
    std::map<std::string, int> byClass() const
    {
        std::lock_guard lock(m_mutex);
        QThread* const mainThread = QCoreApplication::instance()->thread();
        std::map<std::string, int> tally;
        for (QObject* object : m_objects) {
            if (object->thread() != mainThread || qobject_cast<QThread*>(object)) {
                continue;
            }
            ++tally[object->metaObject()->className()];
        }
        return tally;
    }

private:
    // The indices of Qt's hook table (QHooks::AddQObject, QHooks::RemoveQObject).
    static constexpr int addHook = 3;
    static constexpr int removeHook = 4;

    static LiveObjects*& instance()
    {
        static LiveObjects* current = nullptr;
        return current;
    }
    static void added(QObject* object)
    {
        if (LiveObjects* live = instance()) {
            std::lock_guard lock(live->m_mutex);
            live->m_objects.insert(object);
        }
    }
    static void removed(QObject* object)
    {
        if (LiveObjects* live = instance()) {
            std::lock_guard lock(live->m_mutex);
            live->m_objects.erase(object);
        }
    }

    mutable std::mutex m_mutex;
    std::unordered_set<QObject*> m_objects;
    quintptr m_previousAdd = 0;
    quintptr m_previousRemove = 0;
};

/// Lets everything a meeting left for later run, deletions included.
void settle()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

const CallApp zoomCall{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 401};

/// A transcript of `count` turns, a few kilobytes in all.
std::vector<TranscriptSegment> scriptedTranscript(int count)
{
    std::vector<TranscriptSegment> segments;
    for (int index = 0; index < count; ++index) {
        segments.push_back({index % 2 ? MeetingSpeaker::them : MeetingSpeaker::me, index * 3.0, index * 3.0 + 2.5,
                            QStringLiteral("Turn %1: we go over the report, the schedule and who sends what.")
                                .arg(index)});
    }
    return segments;
}

class MeetingsInARowAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.base.defaults->set("meetingNotes.enabled", true);
        services.transcription->prepareSession = [](FakeRecordingSession& session) {
            session.finishAnswer = scriptedTranscript(120);
        };
        f.base.makeMeetings = meetingsOverFakeServices(f.base, services);
        store = f.base.openStore();
        ASSERT_TRUE(store);
        f.controller = f.makeController({30, 30, 2.0, 1.2});
        f.controller->configure(store->mainContext());
        mainWindow = std::make_shared<MainWindowController>(*f.controller, *store);
        f.controller->mainWindowController = mainWindow;
        std::weak_ptr<MainWindowController> weak = mainWindow;
        f.controller->presentMainWindow = [weak] {
            if (auto shown = weak.lock()) {
                shown->showWindow();
            }
        };
        f.controller->start();
        ASSERT_TRUE(meetings().isDetecting());
    }
    void TearDown() override
    {
        if (f.controller) {
            f.controller->presentMainWindow = nullptr;
            f.controller->mainWindowController.reset();
        }
        mainWindow.reset();
        f.controller.reset();
    }

    MeetingNotesController& meetings() const { return f.controller->meetings(); }

    /// The objects of the Meetings list's rows: the rows and all they hold.
    std::size_t rowObjects() const
    {
        std::size_t count = 0;
        for (MeetingRow* row : mainWindow->contentView()->findChildren<MeetingRow*>()) {
            count += 1 + std::size_t(row->findChildren<QObject*>().size());
        }
        return count;
    }

    /// One meeting from the call's prompt to its page in the main window.
    bool meeting()
    {
        services.callDetector->send({zoomCall});
        if (!meetings().pendingCallPrompt()) {
            ADD_FAILURE() << "no prompt";
            return false;
        }
        meetings().startRecording(zoomCall);
        if (!meetings().isRecording()) {
            ADD_FAILURE() << "the meeting did not start";
            return false;
        }
        const QUuid id = meetings().recording()->meetingID;
        f.base.now = f.base.now.addSecs(60);
        if (!waitUntil([&] { return !services.transcription->sessions.empty()
                                    && services.transcription->sessions.back()->starts > 0; })) {
            ADD_FAILURE() << "the recording was not started";
            return false;
        }
        settle();
        meetings().addJot(QStringLiteral("Send the report on Friday."));
        f.controller->expandNotch(false);
        settle();
        f.base.now = f.base.now.addSecs(1800);
        meetings().stopRecording();
        if (!waitUntil([&] { return meetings().readyMeetingID() == id; })) {
            ADD_FAILURE() << "the meeting did not end";
            return false;
        }
        services.callDetector->send({});
        // Its notice opens it on the Meetings page.
        f.controller->collapseNotch();
        f.controller->expandNotch(false);
        settle();
        f.controller->collapseNotch();
        meetings().reviewMeeting(id);
        f.controller->presentMainWindow();
        settle();
        if (mainWindow->contentView()->selectedDestination() != MainWindowDestination::meetings) {
            ADD_FAILURE() << "the Meetings page is not shown";
            return false;
        }
        // The fakes' own records of the meeting are the test's, not the application's.
        services.transcription->sessions.clear();
        services.notesGenerator->requests.clear();
        services.callDetector->starts.clear();
        f.base.now = f.base.now.addSecs(3600);
        settle();
        return true;
    }

    NotchPanelFixture f;
    FakeMeetingServices services;
    std::unique_ptr<ObjectStore> store;
    std::shared_ptr<MainWindowController> mainWindow;
    LiveObjects live;
};

TEST_F(MeetingsInARowAppTest, WhatAMeetingLeavesBehindInTheApplicationDoesNotGrowWithTheMeetings)
{
    // The first meetings make what every meeting shares (the page's first
    // rows, the store's cache); the later ones are measured against them.
    constexpr int firstMeetings = 2;
    constexpr int laterMeetings = 8;
    for (int i = 0; i < firstMeetings; ++i) {
        ASSERT_TRUE(meeting());
    }
    const std::size_t firstObjects = live.count() - rowObjects();
    const double firstHeap = liveHeapBytes();
    const auto firstClasses = live.byClass();
    for (int i = 0; i < laterMeetings; ++i) {
        ASSERT_TRUE(meeting());
    }
    const std::size_t lastObjects = live.count() - rowObjects();
    const double lastHeap = liveHeapBytes();

    // Beside the list's rows (one per meeting, up to a screenful), nothing
    // is left of a meeting: no view, timer, connection or helper object.
    EXPECT_LE(lastObjects, firstObjects + laterMeetings / 2) << "objects other than rows, from " << firstObjects;
    if (lastObjects > firstObjects + laterMeetings / 2) {
        for (const auto& [name, count] : live.byClass()) {
            const auto before = firstClasses.find(name);
            const int was = before == firstClasses.end() ? 0 : before->second;
            if (count > was) {
                ADD_FAILURE() << name << " (rows included): " << was << " -> " << count;
            }
        }
    }
    // What the heap gains per meeting (a row, the stored meeting in the
    // store's page cache and the list's window) stays a small part of what
    // the application holds: a meeting's transcript, views or recording
    // kept for good would take many times that.
    const double perMeeting = (lastHeap - firstHeap) / laterMeetings;
    EXPECT_LT(perMeeting, 0.01 * firstHeap) << "heap " << firstHeap << " -> " << lastHeap;
}

}  // namespace
