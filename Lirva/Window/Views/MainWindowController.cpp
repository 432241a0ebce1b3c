#include "Window/Views/MainWindowController.hpp"

#include "App/AppController.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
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
    // Key presses reach the focused control first; seen here before, Return
    // can act on every button of the window and its sheets.
    qApp->installEventFilter(this);
}

MainWindowController::~MainWindowController()
{
    qApp->removeEventFilter(this);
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
    if (event->type() == QEvent::KeyPress && activatesByReturn(watched, static_cast<QKeyEvent*>(event))) {
        static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
    if (watched == m_window && event->type() == QEvent::ApplicationPaletteChange && !m_isApplyingAppearance) {
        applyAppearance();
        WindowStyle::refresh(m_window);
    }
    return QObject::eventFilter(watched, event);
}

bool MainWindowController::activatesByReturn(QObject* receiver, const QKeyEvent* event) const
{
    // Return and Enter do what Space does on a focused button or row of the
    // window or of a sheet it opened. Check boxes and switches are left to
    // Space: Return confirming a form flips no setting.
    const bool isReturn = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if (!isReturn || event->isAutoRepeat() || !m_window || !receiver->isWidgetType()) {
        return false;
    }
    auto* button = qobject_cast<QAbstractButton*>(receiver);
    if (!button || !button->hasFocus() || !button->isEnabled()) {
        return false;
    }
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
        element && element->role() == QAccessible::CheckBox) {
        return false;
    }
    // The window itself, or a sheet or dialog opened over it.
    for (const QWidget* window = button->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window == m_window) {
            return true;
        }
    }
    return false;
}

void MainWindowController::applyAppearance()
{
    m_isApplyingAppearance = true;
    m_window->setPalette(WindowStyle::windowPalette(ColorPalette::currentAppearance()));
    m_isApplyingAppearance = false;
}

}  // namespace lirva
