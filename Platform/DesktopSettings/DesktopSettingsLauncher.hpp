#pragma once

#include "DesktopSettings/DesktopSettingsOpening.hpp"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lirva {

/// Opens the desktop's settings by starting one of a fixed list of settings
/// programs, found on the search path and started directly (never through a
/// shell). Programs of the running desktop (`XDG_CURRENT_DESKTOP`) come
/// first, then those of no desktop in particular, then the rest, each group
/// in the list's order.
class DesktopSettingsLauncher : public DesktopSettingsOpening {
public:
    /// One settings program and the arguments that open a pane with it.
    struct Program {
        /// The desktop it belongs to, as `XDG_CURRENT_DESKTOP` names it;
        /// empty for a program of no desktop in particular.
        QString desktop;
        QString name;
        QStringList arguments;
    };

    /// `searchPath`: the folders to look in (empty: the `PATH` variable);
    /// `currentDesktop`: a colon-separated list as in `XDG_CURRENT_DESKTOP`
    /// (none: read from the environment).
    explicit DesktopSettingsLauncher(QStringList searchPath = {}, std::optional<QString> currentDesktop = std::nullopt);

    /// The programs that can show `pane`, in the order they are tried.
    static const std::vector<Program>& programs(DesktopSettingsPane pane);

    bool canOpen(DesktopSettingsPane pane) const override;
    bool open(DesktopSettingsPane pane) override;

    /// The installed program that would open `pane`, with its full path.
    std::optional<Program> installedProgram(DesktopSettingsPane pane) const;

private:
    QStringList m_searchPath;
    QStringList m_currentDesktops;
};

}  // namespace lirva
