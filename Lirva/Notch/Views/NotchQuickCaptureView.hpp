#pragma once

#include <QPointer>
#include <QWidget>

namespace lirva {

class AppController;
class QuickCaptureView;

/// The notch's capture: the capture field wired to the inbox draft, the
/// meeting target and the quick-capture actions of the application
/// controller. It keeps no state of its own.
class NotchQuickCaptureView : public QWidget {
    Q_OBJECT

public:
    explicit NotchQuickCaptureView(AppController& appController, QWidget* parent = nullptr);

    QuickCaptureView* field() const { return m_field; }

private:
    void refresh();

    QPointer<AppController> m_appController;
    QuickCaptureView* m_field = nullptr;
};

}  // namespace lirva
