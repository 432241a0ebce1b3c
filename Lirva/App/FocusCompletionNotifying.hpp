#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace lirva {

/// The notification permission state the controller publishes.
enum class CompletionNotificationState { disabled, checking, notDetermined, enabled, denied, unavailable };

/// Posts and withdraws the focus-completion notification.
///
/// The three asynchronous operations call their completion later on the main
/// thread, never from inside the call itself.
class FocusCompletionNotifying {
public:
    virtual ~FocusCompletionNotifying() = default;

    virtual void authorizationState(std::function<void(CompletionNotificationState)> completion) = 0;
    virtual void requestAuthorization(std::function<void(CompletionNotificationState)> completion) = 0;
    /// Schedules the one notification for `endDate`; completes with true when
    /// it was scheduled, false when `endDate` is not in the future or the
    /// notification service refused it.
    virtual void schedule(const QDateTime& endDate, const QString& sessionName,
                          std::function<void(bool)> completion) = 0;
    /// Withdraws the pending notification, if any.
    virtual void cancel() = 0;
};

}  // namespace lirva
