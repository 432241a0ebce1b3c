#pragma once

#include "App/MainWindowPresenting.hpp"

#include <QObject>
#include <QMainWindow>
#include <QPointer>


class QListWidget;
class QStackedWidget;

namespace lirva {

class AppController;
class ObjectStore;

/// Owns the main window: builds it with its sidebar and pages, keeps it when
/// it is closed, and brings it forward on request. Creating it does not show
/// the window.
class MainWindowController : public QObject, public MainWindowPresenting {
    Q_OBJECT

public:
    MainWindowController(AppController& appController, ObjectStore& store, QObject* parent = nullptr);
    ~MainWindowController() override;

    void showWindow() override;
    QMainWindow* window() const { return m_window; }

private:
    AppController& m_appController;
    ObjectStore& m_store;
    QPointer<QMainWindow> m_window;
    QListWidget* m_sidebar = nullptr;
    QStackedWidget* m_pages = nullptr;
};

}  // namespace lirva
