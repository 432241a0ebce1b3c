#pragma once

#include <QWidget>

namespace lirva {

class AppController;

/// The focus tab after a session completed: "Focus complete", the session's
/// title, "Start Another" and a way to the captured thoughts.
class NotchFocusCompleteView : public QWidget {
    Q_OBJECT

public:
    explicit NotchFocusCompleteView(AppController& appController, QWidget* parent = nullptr);
};

}  // namespace lirva
