#pragma once

#include "App/AppPreferences.hpp"
#include "App/MainWindowPresenting.hpp"

#include <QObject>

#include <functional>
#include <memory>

namespace lirva {

class ModelContext;

/// Ties the application together: owns the feature models, keeps the
/// cross-feature state the views read, and carries the actions that touch
/// more than one feature. One instance lives on the main thread.
class AppController : public QObject {
    Q_OBJECT

public:
    /// Collaborators that can be passed in; any left empty is built here.
    struct Collaborators {
        std::shared_ptr<AppPreferences> preferences;
    };

    /// Waits, in seconds.
    struct Delays {
        double hoverExpansion = 0.12;
        double hoverCollapse = 0.4;
        double appleMusicPolling = 2.0;
        double captureSavedDuration = 1.2;
    };

    AppController(Collaborators collaborators, Delays delays, QObject* parent = nullptr);
    ~AppController() override;

    AppPreferences& preferences() { return *m_preferences; }

    /// Attaches the object store's main context. Runs once.
    void configure(ModelContext& modelContext);
    /// Starts the timers, observers and services. Runs once.
    void start();

    bool didConfigurePersistence() const { return m_didConfigurePersistence; }
    bool didStart() const { return m_didStart; }

    /// Request counter: each increment asks the main window for its Settings page.
    qint64 settingsRequest() const { return m_settingsRequest; }
    void setSettingsRequest(qint64 value);

    /// True while a meeting is being recorded.
    bool isRecording() const { return false; }

    /// The user hid the application: the panel stays away until revealed.
    bool isLirvaHidden() const { return m_isLirvaHidden; }

    void collapseNotch();
    void revealIfHidden();

    /// Shows the main window; set at launch.
    std::function<void()> presentMainWindow;
    /// The main window; set at launch.
    std::shared_ptr<MainWindowPresenting> mainWindowController;

signals:
    void settingsRequestChanged();
    void recordingChanged();
    void lirvaHiddenChanged();

private:
    std::shared_ptr<AppPreferences> m_preferences;
    Delays m_delays;
    qint64 m_settingsRequest = 0;
    bool m_isLirvaHidden = false;
    bool m_didConfigurePersistence = false;
    bool m_didStart = false;
};

/// The one process-wide controller, created on first use with every
/// collaborator left to its default.
AppController& sharedAppController();

}  // namespace lirva
