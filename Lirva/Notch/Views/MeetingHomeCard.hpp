#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lirva {

class AppController;

/// The meeting card at the top of the notch's home view: take or set up
/// meeting notes, open the meeting that is ready, or, while recording, add a
/// note or stop. It is empty while the meeting feature is absent or off.
class MeetingHomeCard : public QWidget {
    Q_OBJECT

public:
    explicit MeetingHomeCard(AppController& appController, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QPointer<AppController> m_appController;
    QVBoxLayout* m_column = nullptr;
};

}  // namespace lirva
