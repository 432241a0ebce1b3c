/*
 * Turns a settings pane into a running program. The constructor reduces the desktop list to
 * upper-case names, which installedProgram uses to rank a fixed table of candidates before looking
 * each one up on the search path. Both canOpen and open go through that lookup and nothing is
 * cached, so a program installed or removed between the two calls is noticed.
 */
#include "DesktopSettings/DesktopSettingsLauncher.hpp"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace lirva {

DesktopSettingsLauncher::DesktopSettingsLauncher(QStringList searchPath, std::optional<QString> currentDesktop)
    : m_searchPath(std::move(searchPath))
{
    // A given but empty string still counts as given, so the environment is not read and no
    // desktop matches. "ubuntu:GNOME" becomes UBUNTU and GNOME.
    const QString desktops = currentDesktop ? *currentDesktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const QString& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        m_currentDesktops.append(desktop.toUpper());
    }
}

const std::vector<DesktopSettingsLauncher::Program>& DesktopSettingsLauncher::programs(DesktopSettingsPane pane)
{
    static const std::vector<Program> sound{
        {QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("KDE"), QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("KDE"), QStringLiteral("kcmshell5"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("X-Cinnamon"), QStringLiteral("cinnamon-settings"), {QStringLiteral("sound")}},
        {QStringLiteral("MATE"), QStringLiteral("mate-volume-control"), {}},
        {QStringLiteral("LXQt"), QStringLiteral("pavucontrol-qt"), {}},
        {QString(), QStringLiteral("pavucontrol"), {}},
        {QString(), QStringLiteral("pavucontrol-qt"), {}},
    };
    static const std::vector<Program> notifications{
        {QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("KDE"), QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("KDE"), QStringLiteral("kcmshell5"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("X-Cinnamon"), QStringLiteral("cinnamon-settings"), {QStringLiteral("notifications")}},
        {QStringLiteral("XFCE"), QStringLiteral("xfce4-notifyd-config"), {}},
        {QStringLiteral("MATE"), QStringLiteral("mate-notification-properties"), {}},
        {QStringLiteral("LXQt"), QStringLiteral("lxqt-config-notificationd"), {}},
    };
    // Every pane other than sound gets the notifications table, so a new pane needs its own case
    // here.
    return pane == DesktopSettingsPane::sound ? sound : notifications;
}

std::optional<DesktopSettingsLauncher::Program>
DesktopSettingsLauncher::installedProgram(DesktopSettingsPane pane) const
{
    // A copy, because sorting and the full path written below must not alter the shared static
    // table.
    std::vector<Program> candidates = programs(pane);
    // The running desktop's own programs, then those of no desktop in
    // particular, then those of other desktops.
    const auto rank = [this](const Program& program) {
        if (program.desktop.isEmpty()) {
            return 1;
        }
        return m_currentDesktops.contains(program.desktop.toUpper()) ? 0 : 2;
    };
    // The sort must be stable to keep table order within a rank: for sound on KDE, systemsettings
    // stays ahead of kcmshell5, then come pavucontrol and pavucontrol-qt, then
    // gnome-control-center and the rest.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&rank](const Program& a, const Program& b) { return rank(a) < rank(b); });
    for (Program& program : candidates) {
        const QString path = QStandardPaths::findExecutable(program.name, m_searchPath);
        if (!path.isEmpty()) {
            program.name = path;
            return program;
        }
    }
    return std::nullopt;
}

bool DesktopSettingsLauncher::canOpen(DesktopSettingsPane pane) const
{
    return installedProgram(pane).has_value();
}

bool DesktopSettingsLauncher::open(DesktopSettingsPane pane)
{
    const auto program = installedProgram(pane);
    // The program runs detached, so true means only that it started, not that the pane appeared.
    return program && QProcess::startDetached(program->name, program->arguments);
}

}  // namespace lirva
