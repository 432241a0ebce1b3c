#include "Window/Views/MainWindowController.hpp"

#include "App/AppController.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QStackedWidget>
#include <QWidget>

namespace lirva {

MainWindowController::MainWindowController(AppController& appController, ObjectStore& store, QObject* parent)
    : QObject(parent)
    , m_appController(appController)
    , m_store(store)
{
    m_window = new QMainWindow();
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Lirva"));
    m_window->resize(920, 640);
    m_window->setMinimumSize(720, 480);

    auto* central = new QWidget(m_window);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_sidebar = new QListWidget(central);
    m_sidebar->setObjectName(QStringLiteral("mainSidebar"));
    m_sidebar->setAccessibleName(QStringLiteral("Sidebar"));
    m_sidebar->setFixedWidth(200);
    m_sidebar->setFrameShape(QFrame::NoFrame);

    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("mainPages"));

    layout->addWidget(m_sidebar);
    layout->addWidget(m_pages, 1);
    m_window->setCentralWidget(central);
}

MainWindowController::~MainWindowController()
{
    delete m_window;
}

void MainWindowController::showWindow()
{
    if (!m_window) {
        return;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace lirva
