#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace lirva::test {

/// A system tray of the older, embedded-icon kind (the freedesktop system
/// tray over XEmbed) on an X display, for as long as this object lives: it
/// owns the tray selection of screen 0, docks every icon that asks, and lets
/// an icon go when its window is destroyed. Its events are read on the Qt
/// event loop and before every query.
class XEmbedTrayHost {
public:
    /// The tray strip takes `geometry` on the screen.
    XEmbedTrayHost(const QString& displayName, QRect geometry);
    ~XEmbedTrayHost();
    XEmbedTrayHost(const XEmbedTrayHost&) = delete;
    XEmbedTrayHost& operator=(const XEmbedTrayHost&) = delete;

    bool isRunning() const { return m_tray != 0; }
    /// Why the tray is not running; empty while it runs.
    const QString& errorString() const { return m_error; }

    /// The X windows of the icons docked now, in the order they came.
    QList<std::uint32_t> dockedIcons();
    /// True while `icon` is docked and on screen: mapped, inside the tray.
    bool isShown(std::uint32_t icon);
    /// The centre of `icon` on the screen.
    QPoint iconCentre(std::uint32_t icon);

private:
    bool start(const QString& displayName, QRect geometry);
    void readEvents();
    void dock(std::uint32_t icon);
    void release(std::uint32_t icon);
    std::uint32_t atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_tray = 0;
    std::uint32_t m_opcodeAtom = 0;
    std::uint32_t m_xembedAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<std::uint32_t> m_icons;
    QString m_error;
};

}  // namespace lirva::test
