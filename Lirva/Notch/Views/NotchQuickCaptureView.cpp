/*
 * Connects a capture field to the application controller in both directions. Typing, choosing the
 * meeting target, submitting, cancelling and focus changes go out through callbacks given to the
 * field, while signals from the inbox, the meetings and the controller come back through a single
 * refresh. The draft stays in the inbox model, which the field reads and writes through a binding.
 */
#include "Notch/Views/NotchQuickCaptureView.hpp"

#include "App/AppController.hpp"
#include "Inbox/Views/QuickCaptureView.hpp"

#include <QVBoxLayout>

namespace lirva {
namespace {

// Empty unless a meeting is being recorded. The getter and setter check the controller again at
// each call, because the binding may be kept after the controller is gone.
std::optional<QuickCaptureView::Binding<bool>> meetingTarget(const QPointer<AppController>& controller)
{
    if (!controller || !controller->meetings().isRecording()) {
        return std::nullopt;
    }
    return QuickCaptureView::Binding<bool>{
        [controller] { return controller && controller->captureTargetsMeeting(); },
        [controller](const bool& value) {
            if (controller) {
                controller->setCaptureTargetsMeeting(value);
            }
        }};
}

// An inbox error hides a meeting error: with both set, only the inbox's is shown.
std::optional<QString> message(AppController& controller)
{
    if (controller.inbox().captureErrorMessage()) {
        return controller.inbox().captureErrorMessage();
    }
    return controller.meetings().errorMessage();
}

}  // namespace

NotchQuickCaptureView::NotchQuickCaptureView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchQuickCapture"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // Each callback copies this guarded pointer instead of holding a reference, so a late call
    // after the controller's destruction does nothing.
    const QPointer<AppController> controller(&appController);
    m_field = new QuickCaptureView(
        QuickCaptureView::Binding<QString>{
            [controller] { return controller ? controller->inbox().draft() : QString(); },
            [controller](const QString& text) {
                if (controller) {
                    controller->inbox().setDraft(text);
                }
            }},
        meetingTarget(controller), message(appController),
        [controller] {
            if (controller) {
                controller->submitQuickCapture(controller->currentDate());
            }
        },
        [controller] {
            if (controller) {
                controller->cancelQuickCapture();
            }
        },
        [controller](bool focused) {
            if (controller) {
                controller->setTextEntryActive(focused);
            }
        },
        this);
    column->addWidget(m_field, 0, Qt::AlignTop);

    connect(&appController.inbox(), &InboxModel::draftChanged, this, &NotchQuickCaptureView::refresh);
    connect(&appController.inbox(), &InboxModel::captureErrorMessageChanged, this, &NotchQuickCaptureView::refresh);
    connect(&appController, &AppController::captureTargetsMeetingChanged, this, &NotchQuickCaptureView::refresh);
    connect(&appController, &AppController::recordingChanged, this, &NotchQuickCaptureView::refresh);
    connect(&appController.meetings(), &MeetingNotesController::recordingChanged, this, &NotchQuickCaptureView::refresh);
    connect(&appController.meetings(), &MeetingNotesController::errorMessageChanged, this,
            &NotchQuickCaptureView::refresh);
}

// The binding is made afresh each time, because a recording that started or stopped decides
// whether there is one at all.
void NotchQuickCaptureView::refresh()
{
    if (!m_appController) {
        return;
    }
    m_field->setTargetsMeeting(meetingTarget(m_appController));
    m_field->setSubmissionMessage(message(*m_appController));
}

}  // namespace lirva
