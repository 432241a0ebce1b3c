#pragma once

#include "App/FocusCompletionNotifying.hpp"
#include "Notifications/UserNotificationCenter.hpp"

#include <QObject>

#include <memory>

namespace lirva {

/// The focus-completion notification on the user notification centre: one
/// pending request, "lirva.focus-completion", shown when the session ends.
/// Lives on the main thread; completions that have not run when it goes
/// away are dropped.
class FocusCompletionNotifier final : public FocusCompletionNotifying {
public:
    static inline const QString requestIdentifier = QStringLiteral("lirva.focus-completion");
    static inline const QString title = QStringLiteral("Focus session complete");

    /// Works on `center`, or on one over the session bus when none is given.
    explicit FocusCompletionNotifier(std::shared_ptr<UserNotificationCenter> center = nullptr);
    ~FocusCompletionNotifier() override;
    FocusCompletionNotifier(const FocusCompletionNotifier&) = delete;
    FocusCompletionNotifier& operator=(const FocusCompletionNotifier&) = delete;

    const std::shared_ptr<UserNotificationCenter>& center() const { return m_center; }

    void authorizationState(std::function<void(CompletionNotificationState)> completion) override;
    void requestAuthorization(std::function<void(CompletionNotificationState)> completion) override;
    void schedule(const QDateTime& endDate, const QString& sessionName, std::function<void(bool)> completion) override;
    void cancel() override;

    /// The published state for what the centre reports.
    static CompletionNotificationState state(NotificationAuthorizationStatus status);
    /// The notification's text for a session of this name.
    static QString body(const QString& sessionName);

private:
    std::shared_ptr<UserNotificationCenter> m_center;
    // Receiver of the queued completions; they die with it.
    QObject m_context;
};

}  // namespace lirva
