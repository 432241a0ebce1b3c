#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace lirva {

class X11EventConnection;

/// Whether a compositing manager runs on a screen of an X11 display: one owns
/// the selection _NET_WM_CM_S<n> of screen n while it runs. Followed through
/// XFixes selection events, over a connection of its own; without XFixes the
/// owner is read once. Create and use it on the main thread.
class X11CompositingManager final : public QObject {
    Q_OBJECT

public:
    /// Connects to `displayName` (":1"), or to $DISPLAY when it is empty, and
    /// watches the screen the name chooses.
    explicit X11CompositingManager(const QString& displayName = {});
    ~X11CompositingManager() override;

    /// Whether the display could be reached.
    bool isAvailable() const;
    /// Whether a compositing manager runs on the watched screen; false when
    /// the display cannot be reached.
    bool isRunning() const { return m_running; }
    /// The number of the watched screen.
    int screenNumber() const { return m_screenNumber; }

    /// Watches the screen `window` is on instead, when that is another one.
    void watchScreenOf(quint32 window);

signals:
    void runningChanged(bool running);

private:
    void watchScreen(int number);
    void setRunning(bool running);

    std::unique_ptr<X11EventConnection> m_connection;
    int m_screenNumber = -1;
    quint32 m_selection = 0;
    quint8 m_firstFixesEvent = 0;
    bool m_hasFixes = false;
    bool m_running = false;
};

}  // namespace lirva
