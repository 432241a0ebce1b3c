#include "Window/Views/MainWindowController.hpp"

#include "App/AppController.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace lirva {

MainWindowController::MainWindowController(AppController& appController, ObjectStore& store, QObject* parent)
    : QObject(parent)
    , m_appController(appController)
    , m_store(store)
{
    m_window = new QMainWindow();
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Lirva"));
    // Closing only orders the window out; it lives as long as this controller.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setFont(WindowStyle::font(TextStyle::body));
    applyAppearance();

    m_contentView = new ContentView(m_appController, m_store.mainContext(), m_window);
    m_window->setCentralWidget(m_contentView);
    m_window->setMinimumSize(640, 560);
    m_window->setMaximumSize(900, 780);
    m_window->resize(720, 640);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(720, 640),
                                                  screen->availableGeometry()));
    }
    WindowStyle::refresh(m_window);
    m_window->installEventFilter(this);
}

MainWindowController::~MainWindowController()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
}

void MainWindowController::showWindow()
{
    if (!m_window) {
        return;
    }
    if (m_window->isMinimized()) {
        m_window->showNormal();
    } else {
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::ApplicationPaletteChange && !m_isApplyingAppearance) {
        applyAppearance();
        WindowStyle::refresh(m_window);
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowController::applyAppearance()
{
    m_isApplyingAppearance = true;
    m_window->setPalette(WindowStyle::windowPalette(ColorPalette::currentAppearance()));
    m_isApplyingAppearance = false;
}

}  // namespace lirva
