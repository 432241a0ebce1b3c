/*
 * Carries the focus-completion notification to the notification centre under a single fixed
 * identifier, so that a new scheduling takes the place of the pending one. Permission answers are
 * reduced to the state the controller publishes, and a permission request ends in a fresh status
 * read instead of relying on its own result. Callbacks given to the centre hold a guarded pointer
 * to a member object and do nothing once that object is gone.
 */
#include "App/FocusCompletionNotifier.hpp"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace lirva {

// A null centre is replaced here, so the other methods use it without a check.
FocusCompletionNotifier::FocusCompletionNotifier(std::shared_ptr<UserNotificationCenter> center)
    : m_center(center ? std::move(center) : std::make_shared<UserNotificationCenter>())
{
}

// Members go in reverse order: the context dies before this object's share of the centre is
// released, which clears the guarded pointers. A shared centre that lives on can then answer late
// without reaching a dead notifier.
FocusCompletionNotifier::~FocusCompletionNotifier() = default;

CompletionNotificationState FocusCompletionNotifier::state(NotificationAuthorizationStatus status)
{
    // Provisional and ephemeral permission count as enabled. There is no default case: an unknown
    // status leaves the switch and becomes unavailable.
    switch (status) {
    case NotificationAuthorizationStatus::notDetermined:
        return CompletionNotificationState::notDetermined;
    case NotificationAuthorizationStatus::denied:
        return CompletionNotificationState::denied;
    case NotificationAuthorizationStatus::authorized:
    case NotificationAuthorizationStatus::provisional:
    case NotificationAuthorizationStatus::ephemeral:
        return CompletionNotificationState::enabled;
    case NotificationAuthorizationStatus::unknown:
        break;
    }
    return CompletionNotificationState::unavailable;
}

QString FocusCompletionNotifier::body(const QString& sessionName)
{
    // "  Deep Work " gives "Deep Work is complete."; a name of nothing but spaces gives the
    // general sentence.
    const QString trimmed = sessionName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Your focus time is complete.") : trimmed + QStringLiteral(" is complete.");
}

void FocusCompletionNotifier::authorizationState(std::function<void(CompletionNotificationState)> completion)
{
    m_center->getAuthorizationStatus([completion = std::move(completion), context = QPointer<QObject>(&m_context)](
                                         NotificationAuthorizationStatus status) {
        if (context) {
            completion(state(status));
        }
    });
}

void FocusCompletionNotifier::requestAuthorization(std::function<void(CompletionNotificationState)> completion)
{
    // The context check comes before any use of `this`, and the lambda is mutable so that the
    // completion can be moved on to the status read.
    m_center->requestAuthorization(
        [this, completion = std::move(completion), context = QPointer<QObject>(&m_context)](
            tl::expected<bool, NotificationCenterError> answer) mutable {
            if (!context) {
                return;
            }
            if (!answer) {
                completion(CompletionNotificationState::unavailable);
                return;
            }
            // Whether it was granted says less than a fresh read of the settings.
            authorizationState(std::move(completion));
        });
}

void FocusCompletionNotifier::schedule(const QDateTime& endDate, const QString& sessionName,
                                       std::function<void(bool)> completion)
{
    // The centre takes a delay, not a date, so the end is turned into seconds from now: 90,500 ms
    // ahead gives 90.5.
    const double secondsLeft = static_cast<double>(QDateTime::currentDateTimeUtc().msecsTo(endDate)) / 1000.0;
    if (!endDate.isValid() || secondsLeft <= 0) {
        // Too late to schedule: whatever is pending stays as it is.
        QMetaObject::invokeMethod(&m_context, [completion = std::move(completion)] { completion(false); },
                                  Qt::QueuedConnection);
        return;
    }

    m_center->removePendingNotificationRequests({requestIdentifier});
    // The delay is never below one second: an end 0.4 s away is asked for as 1.0.
    NotificationRequest request{requestIdentifier, title, body(sessionName), std::max(1.0, secondsLeft)};
    m_center->add(std::move(request), [completion = std::move(completion), context = QPointer<QObject>(&m_context)](
                                          tl::expected<void, NotificationCenterError> added) {
        if (context) {
            completion(added.has_value());
        }
    });
}

void FocusCompletionNotifier::cancel()
{
    m_center->removePendingNotificationRequests({requestIdentifier});
}

}  // namespace lirva
