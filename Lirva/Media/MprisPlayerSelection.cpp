#include "Media/MprisPlayerSelection.hpp"

#include <QStringView>

#include <array>
#include <tuple>

namespace lirva {

namespace {

// The first part of the player's name after the prefix, as browsers use it
// ("chromium.instance1234", "firefox.instance_1_42", "plasma-browser-integration").
constexpr std::array<QStringView, 16> browserPlayerNames{
    u"chromium", u"chrome", u"google-chrome", u"firefox", u"brave", u"vivaldi", u"opera", u"edge",
    u"msedge", u"microsoft-edge", u"librewolf", u"waterfox", u"epiphany", u"falkon", u"qutebrowser",
    u"plasma-browser-integration"};

}  // namespace

bool isBrowserMprisPlayer(const QString& busName)
{
    const QString prefix = QString::fromLatin1(mprisBusNamePrefix);
    if (!busName.startsWith(prefix)) {
        return false;
    }
    const QStringView rest = QStringView(busName).mid(prefix.size());
    const QStringView player = rest.left(rest.indexOf(u'.'));
    for (const QStringView browser : browserPlayerNames) {
        if (player.compare(browser, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isKnownMprisPlaybackStatus(const QString& status)
{
    // Read as the snapshot reads it: without regard to case.
    for (const QStringView known : {u"Playing", u"Paused", u"Stopped"}) {
        if (QStringView(status).compare(known, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isMusicMprisPlayer(const QString& busName)
{
    const QString prefix = QString::fromLatin1(mprisBusNamePrefix);
    return busName.size() > prefix.size() && busName.startsWith(prefix) && !isBrowserMprisPlayer(busName);
}

std::optional<QString> selectMprisPlayer(const std::vector<MprisPlayerEntry>& players)
{
    const MprisPlayerEntry* chosen = nullptr;
    // Higher ranks win: answering first, then having shown it answers, then
    // playing, then the latest change, then the smaller name. A status not
    // read yet does not count against a player. The players already there
    // when the watch began are asked all at once and have shown nothing yet:
    // which of them answers first does not decide.
    const auto rank = [](const MprisPlayerEntry& player) {
        const bool answers = player.isAnswering
                             && (player.playbackStatus.isEmpty() || isKnownMprisPlaybackStatus(player.playbackStatus));
        const bool shown = player.hasAnswered || player.changeOrder == 0;
        return std::make_tuple(answers, answers && shown,
                               player.playbackStatus.compare(QStringLiteral("Playing"), Qt::CaseInsensitive) == 0,
                               player.changeOrder);
    };
    for (const MprisPlayerEntry& player : players) {
        if (!isMusicMprisPlayer(player.busName)) {
            continue;
        }
        if (!chosen || rank(player) > rank(*chosen)
            || (rank(player) == rank(*chosen) && player.busName < chosen->busName)) {
            chosen = &player;
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    return chosen->busName;
}

}  // namespace lirva
