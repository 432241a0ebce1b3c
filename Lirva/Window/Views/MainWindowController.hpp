#pragma once

#include "App/MainWindowPresenting.hpp"

#include <QMainWindow>
#include <QObject>
#include <QPointer>

class QKeyEvent;

namespace lirva {

class AppController;
class ContentView;
class ObjectStore;

/// Owns the main window: builds it once with its content, keeps it when it
/// is closed, and brings it forward on request. Creating it does not show
/// the window.
class MainWindowController : public QObject, public MainWindowPresenting {
    Q_OBJECT

public:
    MainWindowController(AppController& appController, ObjectStore& store, QObject* parent = nullptr);
    ~MainWindowController() override;

    /// Shows the window, makes it key and brings it to the front.
    void showWindow() override;

    QMainWindow* window() const { return m_window; }
    ContentView* contentView() const { return m_contentView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAppearance();
    /// Whether `event`, sent to `receiver`, is a Return that clicks a
    /// focused button of this window or of a sheet over it.
    bool activatesByReturn(QObject* receiver, const QKeyEvent* event) const;

    AppController& m_appController;
    ObjectStore& m_store;
    QPointer<QMainWindow> m_window;
    ContentView* m_contentView = nullptr;
    bool m_isApplyingAppearance = false;
};

}  // namespace lirva
