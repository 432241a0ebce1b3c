/*
 * Describes the desktop's screens to the notch code and reports when they change. The constructor
 * watches the present screens and the ones added later, and forwards their changes as the one
 * signal screensChanged(). The query methods keep no copy of the screens: each asks Qt anew and
 * converts positions through coordinates(), which is based on the primary screen. Only the display
 * numbers are remembered between calls.
 */
#include "Notch/Views/DesktopNotchScreenSource.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace lirva {

DesktopNotchScreenSource::DesktopNotchScreenSource(QObject* parent)
    : NotchScreenSource(parent)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    // A new screen is watched before the change is announced, so its later geometry and density
    // changes are reported too.
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &NotchScreenSource::screensChanged);
    // Converted positions depend on the primary screen's geometry, so a new primary can change the
    // frames of screens that did not move.
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &NotchScreenSource::screensChanged);
}

void DesktopNotchScreenSource::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &NotchScreenSource::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &NotchScreenSource::screensChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &NotchScreenSource::screensChanged);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &NotchScreenSource::screensChanged);
}

std::vector<NotchScreen> DesktopNotchScreenSource::screens() const
{
    // Taken once for the whole list, so all frames are converted against the same primary
    // geometry.
    const NotchScreenCoordinates space = coordinates();
    std::vector<NotchScreen> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        result.push_back(describe(screen, space));
    }
    return result;
}

std::optional<quint32> DesktopNotchScreenSource::mainDisplayID() const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // 0 stands for no number, either because there is no primary screen or because its name is
    // empty; the caller gets nullopt for both.
    const quint32 number = primary ? displayNumber(primary->name()) : 0;
    return number != 0 ? std::optional(number) : std::nullopt;
}

std::optional<NotchScreen> DesktopNotchScreenSource::keyWindowScreen() const
{
    QWindow* window = QGuiApplication::focusWindow();
    // There is no focus window while none of the application's windows has the keyboard focus, and
    // the result is then empty.
    if (!window || !window->screen()) {
        return std::nullopt;
    }
    return describe(window->screen(), coordinates());
}

QPointF DesktopNotchScreenSource::pointerLocation() const
{
    return coordinates().pointFromWindowSystem(QCursor::pos());
}

NotchScreenCoordinates DesktopNotchScreenSource::coordinates() const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the reference is an empty rectangle.
    return NotchScreenCoordinates{primary ? QRectF(primary->geometry()) : QRectF()};
}

NotchScreen DesktopNotchScreenSource::describe(QScreen* screen, const NotchScreenCoordinates& space) const
{
    NotchScreen described;
    described.displayID = displayNumber(screen->name());
    described.name = screen->name();
    described.frame = space.fromWindowSystem(screen->geometry());
    described.visibleFrame = space.fromWindowSystem(screen->availableGeometry());
    described.backingScaleFactor = screen->devicePixelRatio();
    // A constant for each screen, not a value measured from the desktop.
    described.statusBarThickness = standardStatusBarThickness;
    return described;
}

// Numbers start at 1 in the order in which names are first asked for. If "A" got 1 and "B" got 2,
// asking for "A" again offers 3, but try_emplace keeps the stored 1. Entries must not be removed:
// the next number comes from the map's size, so a removal could hand out a number still in use.
// The map is mutable because const queries fill it.
quint32 DesktopNotchScreenSource::displayNumber(const QString& name) const
{
    if (name.isEmpty()) {
        return 0;
    }
    const auto next = static_cast<quint32>(m_displayNumbers.size() + 1);
    return m_displayNumbers.try_emplace(name, next).first->second;
}

}  // namespace lirva
