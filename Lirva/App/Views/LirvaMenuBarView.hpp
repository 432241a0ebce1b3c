#pragma once

#include <QMenu>

namespace lirva {

class AppController;

/// The tray icon's menu: reaches the features without the notch panel.
class LirvaMenuBarView : public QMenu {
    Q_OBJECT

public:
    explicit LirvaMenuBarView(AppController& appController, QWidget* parent = nullptr);

signals:
    /// "Settings…" was chosen; the application runs its settings command.
    void settingsRequested();

private:
    AppController& m_appController;
};

}  // namespace lirva
