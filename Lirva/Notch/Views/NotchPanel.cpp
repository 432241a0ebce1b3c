#include "Notch/Views/NotchPanel.hpp"

#include "Notch/Views/NotchHostingView.hpp"

#include "Workspace/X11ActiveWindow.hpp"
#include "Workspace/X11CompositingManager.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace lirva {
namespace {

constexpr Qt::WindowFlags panelFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;

}  // namespace

NotchPanel::NotchPanel()
    : QWidget(nullptr, panelFlags | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("notchPanel"));
    setWindowTitle(QStringLiteral("Lirva"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::NoFocus);
    setProperty("hasShadow", m_hasShadow);

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_compositingManager = std::make_unique<X11CompositingManager>();
        if (m_compositingManager->isAvailable()) {
            setShapedToOutline(!m_compositingManager->isRunning());
            connect(m_compositingManager.get(), &X11CompositingManager::runningChanged, this,
                    [this](bool running) { setShapedToOutline(!running); });
        } else {
            m_compositingManager.reset();
        }
    }
}

NotchPanel::~NotchPanel() = default;

void NotchPanel::setShapedToOutline(bool shaped)
{
    m_shapedToOutline = shaped;
    if (m_hostingView) {
        m_hostingView->setShapedToOutline(shaped);
    }
}

void NotchPanel::setAllowsKey(bool allows)
{
    if (m_allowsKey == allows) {
        return;
    }
    m_allowsKey = allows;
    applyFocusPolicy();
}

void NotchPanel::applyFocusPolicy()
{
    // Changing the widget's flags would recreate (and hide) the window, so the
    // flag goes to the window system directly and the widget is told quietly.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !m_allowsKey);
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
    }
}

void NotchPanel::takeKeyboard()
{
    m_wantsKeyboard = true;
    show();
    raise();
    activateWindow();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // Already active, the window hears of no change.
        updateHoldsKeyboard();
        return;
    }
    // The window manager is asked on the user's behalf, so it does not hold
    // the request back for another application that is in front; without a
    // window manager the focus is set directly. Both use the server's current
    // time: the last event this application saw may be older than the last
    // change of focus, which would make the server ignore the request.
    const auto window = static_cast<quint64>(winId());
    X11ActiveWindow().activate(RunningApplication{QCoreApplication::applicationPid(), window, {}});
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window),
                            XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
    updateHoldsKeyboard();
}

void NotchPanel::resignKeyboard()
{
    m_wantsKeyboard = false;
    updateHoldsKeyboard();
    if (isActiveWindow()) {
        auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
        if (x11) {
            // The keyboard goes to whatever window is under the pointer, as
            // the window manager (if any) sees fit.
            xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                                XCB_CURRENT_TIME);
            xcb_flush(x11->connection());
        } else {
            // Elsewhere a window shown again without activation no longer has it.
            hide();
        }
    }
    show();
    raise();
}

void NotchPanel::updateHoldsKeyboard()
{
    const bool holds = m_wantsKeyboard && isActiveWindow();
    if (holds == m_holdsKeyboard) {
        return;
    }
    m_holdsKeyboard = holds;
    emit holdsKeyboardChanged(holds);
}

void NotchPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) {
        return;
    }
    // Once another window has the keyboard, only taking it again counts.
    if (!isActiveWindow()) {
        m_wantsKeyboard = false;
    }
    updateHoldsKeyboard();
}

void NotchPanel::setHasShadow(bool hasShadow)
{
    m_hasShadow = hasShadow;
    setProperty("hasShadow", hasShadow);
}

void NotchPanel::setHostingView(NotchHostingView* view)
{
    m_hostingView = view;
    view->setParent(this);
    view->setGeometry(rect());
    view->setShapedToOutline(m_shapedToOutline);
}

void NotchPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        if (onCancel) {
            onCancel();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NotchPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The manager that matters is the one of the screen the window is on.
    const quint64 window = m_compositingManager ? static_cast<quint64>(winId()) : 0;
    if (window != m_watchedWindow) {
        m_watchedWindow = window;
        m_compositingManager->watchScreenOf(static_cast<quint32>(window));
    }
}

void NotchPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hostingView) {
        m_hostingView->setGeometry(rect());
    }
}

}  // namespace lirva
