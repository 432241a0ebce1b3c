#pragma once

#include "Notch/Views/NotchScreenSource.hpp"

#include <QString>

#include <map>

class QScreen;

namespace lirva {

/// The application's screens. Desktop screens report no camera housing, so
/// they have no top safe area and no auxiliary areas; each gets a display
/// number of its own, kept for its name while the program runs.
class DesktopNotchScreenSource : public NotchScreenSource {
    Q_OBJECT

public:
    /// The thickness of the menu bar the layout reserves when the desktop
    /// keeps no strip of its own at the top of a screen.
    static constexpr qreal standardStatusBarThickness = 24;

    explicit DesktopNotchScreenSource(QObject* parent = nullptr);

    std::vector<NotchScreen> screens() const override;
    std::optional<quint32> mainDisplayID() const override;
    std::optional<NotchScreen> keyWindowScreen() const override;
    QPointF pointerLocation() const override;
    NotchScreenCoordinates coordinates() const override;

private:
    void watch(QScreen* screen);
    NotchScreen describe(QScreen* screen, const NotchScreenCoordinates& coordinates) const;
    quint32 displayNumber(const QString& name) const;

    mutable std::map<QString, quint32> m_displayNumbers;
};

}  // namespace lirva
