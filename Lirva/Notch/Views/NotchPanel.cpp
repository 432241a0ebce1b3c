#include "Notch/Views/NotchPanel.hpp"

#include "Notch/Views/NotchHostingView.hpp"

#include "Workspace/X11ActiveWindow.hpp"
#include "Workspace/X11CompositingManager.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace lirva {
namespace {

constexpr Qt::WindowFlags panelFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;

/// Return or Enter on its own, the keys that press a focused button.
bool isActivationKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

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

    // Clicks and keys anywhere in the panel, whichever of its widgets takes them.
    qApp->installEventFilter(this);
}

NotchPanel::~NotchPanel()
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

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
    // Taken for a click, the keyboard does not keep the panel open; taken for
    // a key, an accessibility action or a command from elsewhere, it does.
    m_keysInUse = !m_handlingPointerInput;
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
    const bool worked = holds && m_keysInUse;
    const bool holdsChanged = holds != m_holdsKeyboard;
    const bool workedChanged = worked != m_isWorkedFromKeyboard;
    m_holdsKeyboard = holds;
    m_isWorkedFromKeyboard = worked;
    if (holdsChanged) {
        emit holdsKeyboardChanged(holds);
    }
    if (workedChanged) {
        emit workedFromKeyboardChanged(worked);
    }
}

void NotchPanel::notePointerInput()
{
    m_keysInUse = false;
    if (!m_handlingPointerInput) {
        m_handlingPointerInput = true;
        // Runs once the event, and whatever its click set off, is done.
        QTimer::singleShot(0, this, [this] { m_handlingPointerInput = false; });
    }
    updateHoldsKeyboard();
}

void NotchPanel::noteKeyInput()
{
    m_keysInUse = true;
    updateHoldsKeyboard();
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        noteKeyInput();
    } else {
        notePointerInput();
    }
    return false;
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
    // A button that leaves Return to its window (every one that is not a
    // dialog's default) is pressed here; a text field's Return stays its own.
    if (isActivationKey(event) && pressFocusedButton()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotchPanel::pressFocusedButton()
{
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (!button || !button->isEnabled() || !button->isVisibleTo(this)) {
        return false;
    }
    // The path of a click, of Space and of an accessibility press alike.
    button->click();
    return true;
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
