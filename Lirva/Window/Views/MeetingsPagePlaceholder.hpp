#pragma once

#include <QWidget>

#include <functional>

namespace lirva {

class AppController;
class ContentUnavailableView;

/// The Meetings page until meetings can be listed here: its header over the
/// state of the meeting feature (unavailable, switched off, or no meetings).
class MeetingsPagePlaceholder : public QWidget {
    Q_OBJECT

public:
    MeetingsPagePlaceholder(AppController& appController, std::function<void()> openSettings,
                            QWidget* parent = nullptr);

    ContentUnavailableView* message() const { return m_message; }

private:
    void update();

    AppController& m_appController;
    ContentUnavailableView* m_message;
    QWidget* m_openSettingsButton;
};

}  // namespace lirva
