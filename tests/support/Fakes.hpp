/*
 * Stands in for desktop services in tests: calls are recorded in public fields, and answers come
 * from fields the test sets beforehand. Answers given through a completion are queued on a
 * zero-length timer, so they arrive after the asking call has returned and need a running event
 * loop. Handlers for key presses, player launches and system events are stored instead, and run
 * when the test fires them.
 */
#pragma once

// Small fakes of the desktop services the application controller reaches
// through roles.

#include "App/FocusCompletionNotifying.hpp"
#include "DesktopSettings/DesktopSettingsOpening.hpp"
#include "HotKey/HotKeyGrabbing.hpp"
#include "Media/AppleMusicClient.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Notch/NotchPanelPresenting.hpp"
#include "Pasteboard/Pasteboarding.hpp"
#include "Session/SystemEventsObserving.hpp"
#include "Workspace/WorkspaceControlling.hpp"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva::test {

/// Counts grabs; `refuseWith` makes the next registrations fail with a code.
class FakeHotKeyGrab : public HotKeyGrabbing {
public:
    // Held by shared pointer, so the test can read the counts and fire `pressed` while something
    // else owns the grab, and can still read the counts once the grab is destroyed.
    struct Counters {
        int handlersInstalled = 0;
        int registrations = 0;
        int unregistrations = 0;
        int refuseWith = 0;
        std::function<void()> pressed;
    };

    explicit FakeHotKeyGrab(std::shared_ptr<Counters> counters)
        : m_counters(std::move(counters))
    {
    }

    int installHandler(std::function<void()> pressed) override
    {
        ++m_counters->handlersInstalled;
        m_counters->pressed = std::move(pressed);
        return 0;
    }
    // Leaves `pressed` empty, and calling an empty std::function throws, so a test should check it
    // before firing a press after removal. The installation count is not lowered.
    void removeHandler() override { m_counters->pressed = nullptr; }
    int registerHotKey() override
    {
        // The refusal lasts until the code is set back to 0, and a refused attempt is not counted:
        // with `refuseWith` at 5, two calls both return 5 and `registrations` stays unchanged.
        if (m_counters->refuseWith != 0) {
            return m_counters->refuseWith;
        }
        ++m_counters->registrations;
        return 0;
    }
    void unregisterHotKey() override { ++m_counters->unregistrations; }

private:
    std::shared_ptr<Counters> m_counters;
};

/// Records every call the controller makes on the panel.
class RecordingNotchPanel : public NotchPanelPresenting {
public:
    // The second rectangle is 25 units shorter than the first (1055 against 1080). Set the whole
    // value to nullopt to play a desktop with no target screen.
    std::optional<NotchScreen> screen = NotchScreen{1, QStringLiteral("fake"), QRectF(0, 0, 1920, 1080),
                                                    QRectF(0, 0, 1920, 1055), 0, std::nullopt, std::nullopt, 1};
    std::vector<NotchPresentation> presented;
    std::vector<bool> hiddenCalls;
    int keyRequests = 0;

    std::optional<NotchScreen> targetScreen() const override { return screen; }
    void present(NotchPresentation presentation) override { presented.push_back(presentation); }
    void setExplicitlyHidden(bool hidden) override { hiddenCalls.push_back(hidden); }
    void makePanelKey() override { ++keyRequests; }
};

/// Answers like the notification service would, one event-loop turn later.
class FakeCompletionNotifier : public FocusCompletionNotifying {
public:
    CompletionNotificationState authorization = CompletionNotificationState::enabled;
    bool acceptsSchedule = true;
    int scheduled = 0;
    int cancelled = 0;
    std::optional<QDateTime> pendingEnd;

    void authorizationState(std::function<void(CompletionNotificationState)> completion) override
    {
        // The field is read when the timer fires, not when the question is asked, so a change made
        // in between shows in the answer.
        later([this, completion] { completion(authorization); });
    }
    void requestAuthorization(std::function<void(CompletionNotificationState)> completion) override
    {
        later([this, completion] { completion(authorization); });
    }
    void schedule(const QDateTime& endDate, const QString&, std::function<void(bool)> completion) override
    {
        ++scheduled;
        // Stored whether or not the schedule is accepted, so a set `pendingEnd` alone does not
        // mean the completion reported true.
        pendingEnd = endDate;
        later([this, completion] { completion(acceptsSchedule); });
    }
    void cancel() override
    {
        ++cancelled;
        // Only the stored end is dropped. The answer to an earlier schedule() that is still queued
        // arrives all the same.
        pendingEnd.reset();
    }

private:
    // Answers die with the fake.
    void later(std::function<void()> work) { QTimer::singleShot(0, &m_context, std::move(work)); }
    // Serves as the timers' context object: its destruction discards the queued calls, which keeps
    // their captured `this` from being used after the fake is gone.
    QObject m_context;
};

/// A pasteboard in memory; `refuses` makes writes fail.
class FakePasteboard : public Pasteboarding {
public:
    QString contents;
    bool refuses = false;

    void clearContents() override { contents.clear(); }
    bool setString(const QString& text) override
    {
        // A refused write leaves the contents as they were, so clearing first and then being
        // refused ends with an empty pasteboard.
        if (refuses) {
            return false;
        }
        contents = text;
        return true;
    }
};

/// The desktop's settings: `installed` holds the panes a program can show;
/// `opened` records each pane opened.
class FakeDesktopSettings : public DesktopSettingsOpening {
public:
    // Empty by default, so every pane is refused until the test adds it here.
    std::vector<DesktopSettingsPane> installed;
    std::vector<DesktopSettingsPane> opened;

    bool canOpen(DesktopSettingsPane pane) const override
    {
        return std::find(installed.begin(), installed.end(), pane) != installed.end();
    }
    bool open(DesktopSettingsPane pane) override
    {
        // A refused pane is not recorded, so `opened` lists successful openings only, with repeats
        // kept.
        if (!canOpen(pane)) {
            return false;
        }
        opened.push_back(pane);
        return true;
    }
};

/// A meeting controller whose recording and prompt the test sets.
class FakeMeetingNotesController : public MeetingNotesController {
public:
    using MeetingNotesController::MeetingNotesController;

    QStringList jots;
    int promptDismissalsScheduled = 0;

    void setRecordingNow(bool recording)
    {
        // Each call with true makes a fresh meeting identifier and start time, so calling it twice
        // in a row swaps one recording for another. The state is set before it is reported, so
        // that whoever reacts to the report reads the new one.
        setRecording(recording ? std::optional(ActiveMeetingRecording{QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                                     std::nullopt, false, 0})
                               : std::nullopt);
        reportStateChange();
    }
    void setPrompt(std::optional<CallApp> app)
    {
        setPendingCallPrompt(app);
        reportStateChange();
    }
    bool addJot(const QString& text) override
    {
        // Trimming serves only the blank check: "  " is refused, while " a " is kept with its
        // spaces.
        if (!isRecording() || text.trimmed().isEmpty()) {
            return false;
        }
        jots << text;
        return true;
    }
    // Only counts the request. The prompt stays up until the test clears it with
    // setPrompt(std::nullopt).
    void scheduleCallPromptDismissal() override { ++promptDismissalsScheduled; }
};

/// A music player the test starts, stops and answers for.
class FakeAppleMusicClient : public AppleMusicControlling {
public:
    bool running = true;
    /// A stopped player by default.
    AppleMusicSnapshotResult answer = AppleMusicSnapshot{AppleMusicPlaybackState::stopped, {}, {}, {}, {}, {}, {}, {}, {}};
    int requests = 0;
    std::vector<MediaCommand> commands;
    // Both callbacks are empty until observeLaunches() is called, and a later observer replaces
    // the earlier one.
    std::function<void()> launched;
    std::function<void()> terminated;
    /// The name the player gives itself; none by default.
    QString name;

    bool isRunning() const override { return running; }
    QString playerName() const override { return name; }
    ObserverToken observeLaunches(std::function<void()> onLaunch, std::function<void()> onTermination) override
    {
        launched = std::move(onLaunch);
        terminated = std::move(onTermination);
        // The token is not tied to the callbacks: releasing it leaves them stored, so the test
        // must not fire them once the observer is gone.
        return std::make_shared<int>(0);
    }
    void fetchSnapshot(std::function<void(AppleMusicSnapshotResult)> completion) override
    {
        ++requests;
        // `answer` is read when the timer fires, and `running` plays no part: a player set as not
        // running still answers.
        QTimer::singleShot(0, &m_context, [this, completion] { completion(answer); });
    }
    void fetchArtwork(const AppleMusicSnapshot&, std::function<void(AppleMusicArtworkResult)> completion) override
    {
        // Answers with an empty optional for any snapshot, so no artwork is ever supplied.
        QTimer::singleShot(0, &m_context, [completion] { completion(std::optional<QByteArray>()); });
    }
    void send(MediaCommand command, const QString&, std::function<void(AppleMusicCommandResult)> completion) override
    {
        commands.push_back(command);
        QTimer::singleShot(0, &m_context, [completion] { completion({}); });
    }

private:
    // Answers die with the fake.
    QObject m_context;
};

/// Another application in front, and this application's own windows.
class FakeWorkspace : public WorkspaceControlling {
public:
    std::optional<RunningApplication> frontmost = RunningApplication{4242, 77, QStringLiteral("editor")};
    std::vector<RunningApplication> activated;
    int hides = 0;
    int unhides = 0;
    int selfActivations = 0;

    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    // Recording an activation does not change `frontmost`; a test that needs the switch to show
    // must set it itself.
    void activate(const RunningApplication& application) override { activated.push_back(application); }
    void hideApplication() override { ++hides; }
    void unhideApplication() override { ++unhides; }
    void activateApplication() override { ++selfActivations; }
};

/// System events the test sends.
class FakeSystemEvents : public SystemEventsObserving {
public:
    std::vector<std::pair<Event, std::function<void()>>> handlers;

    ObserverToken observe(Event event, std::function<void()> handler) override
    {
        handlers.emplace_back(event, std::move(handler));
        // Releasing this token does not remove the handler, which stays in the list for the fake's
        // lifetime.
        return std::make_shared<int>(0);
    }
    void send(Event event)
    {
        // Matching handlers run at once, inside send(), in the order they were registered. They
        // must not call observe() on this fake, because growing the vector would invalidate the
        // running loop.
        for (auto& [observed, handler] : handlers) {
            if (observed == event) {
                handler();
            }
        }
    }
};

}  // namespace lirva::test
