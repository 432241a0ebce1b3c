/*
 * Keeps a table of music players keyed by bus name and works out from it which one is selected.
 * The constructor subscribes to two D-Bus signals and then asks for the names already present;
 * after that, signals and asynchronous replies fill and correct the entries. Replies arrive in no
 * fixed order, so each handler looks its player up again by name instead of holding a reference
 * across the call. Changes that can affect the choice end in update(), which selects again before
 * it emits changed().
 */
#include "Media/MprisPlayerDirectory.hpp"

#include "Media/MprisNowPlaying.hpp"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace lirva {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString busInterface = QStringLiteral("org.freedesktop.DBus");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString playbackStatus = QStringLiteral("PlaybackStatus");
const QString metadata = QStringLiteral("Metadata");

}  // namespace

// The timeout is raised to at least 1 ms, so 0 becomes 1 and a negative duration cannot reach Qt,
// which reads -1 as a request for its own default timeout.
MprisPlayerDirectory::MprisPlayerDirectory(QDBusConnection connection, std::chrono::milliseconds callTimeout,
                                           QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_callTimeoutMs(static_cast<int>(std::max<std::chrono::milliseconds::rep>(callTimeout.count(), 1)))
{
    // Without a bus the table stays empty and no call is started, so selectedPlayer() remains
    // none.
    if (!m_connection.isConnected()) {
        return;
    }
    // Both signals are taken from any sender and checked here, which asks the
    // bus nothing while connecting: a sender given by name would be looked
    // up with a call that waits.
    m_connection.connect(QString(), busPath, busInterface, QStringLiteral("NameOwnerChanged"), this,
                         SLOT(nameOwnerChanged(QString, QString, QString, QDBusMessage)));
    m_connection.connect(QString(), playerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    // Asked for after the subscriptions, so a player that appears while the list is on its way is
    // still noticed. One seen both ways is kept once, by the contains() check on the reply.
    listNames();
}

// Copies the fields the selection ranks by, in bus name order because the map is sorted. The owner
// and identity are left out, as they play no part in the choice.
std::vector<MprisPlayerEntry> MprisPlayerDirectory::players() const
{
    std::vector<MprisPlayerEntry> entries;
    entries.reserve(m_players.size());
    for (const auto& [busName, player] : m_players) {
        entries.push_back(
            {busName, player.playbackStatus, player.changeOrder, player.isAnswering, player.hasAnswered});
    }
    return entries;
}

QString MprisPlayerDirectory::identity(const QString& busName) const
{
    const auto found = m_players.find(busName);
    return found == m_players.end() ? QString() : found->second.identity;
}

// hasAnswered is sticky: a failure clears isAnswering but leaves an earlier success on record. A
// result that alters neither flag returns early, so repeated successes or failures cause no new
// selection and no signal.
void MprisPlayerDirectory::noteAnswer(const QString& busName, bool answered)
{
    const auto found = m_players.find(busName);
    if (found == m_players.end()) {
        return;
    }
    Player& player = found->second;
    const bool hasAnswered = player.hasAnswered || answered;
    if (player.isAnswering == answered && player.hasAnswered == hasAnswered) {
        return;
    }
    player.isAnswering = answered;
    player.hasAnswered = hasAnswered;
    update();
}

void MprisPlayerDirectory::listNames()
{
    const auto message = QDBusMessage::createMethodCall(busService, busPath, busInterface, QStringLiteral("ListNames"));
    // The watcher is a child of this object, so it goes with it and its handler cannot run on a
    // destroyed directory.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            return;
        }
        bool added = false;
        for (const QString& name : reply.value()) {
            // A name the bus already reported keeps what it said.
            if (isMusicMprisPlayer(name) && !contains(name)) {
                // Order 0 marks a player that was there from the start; the counter is incremented
                // before use, so later changes begin at 1 and rank above it. The owner is still
                // unknown here, and until readOwner() fills it in, property changes cannot be
                // matched to this player.
                add(name, QString(), 0);
                readOwner(name);
                added = true;
            }
        }
        if (added) {
            update();
        }
    });
}

// Replaces a whole existing entry, so a new owner inherits no status, identity or answer flags
// from the previous one. The caller must call update() afterwards.
void MprisPlayerDirectory::add(const QString& busName, const QString& owner, quint64 changeOrder)
{
    Player player;
    player.owner = owner;
    player.changeOrder = changeOrder;
    m_players[busName] = player;
    readPlaybackStatus(busName);
    readIdentity(busName);
}

void MprisPlayerDirectory::readOwner(const QString& busName)
{
    auto message = QDBusMessage::createMethodCall(busService, busPath, busInterface, QStringLiteral("GetNameOwner"));
    message << busName;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QString> reply = *call;
        const auto found = m_players.find(busName);
        // An owner set meanwhile by nameOwnerChanged() is kept, and this reply is dropped even if
        // it is an error: otherwise a failed lookup would erase a player that has just taken the
        // name.
        if (found == m_players.end() || !found->second.owner.isEmpty()) {
            return;
        }
        if (reply.isError()) {
            // Gone before it could be asked.
            m_players.erase(found);
            update();
            return;
        }
        found->second.owner = reply.value();
    });
}

void MprisPlayerDirectory::readPlaybackStatus(const QString& busName)
{
    const auto player = m_players.find(busName);
    if (player == m_players.end() || player->second.isReadingStatus) {
        return;
    }
    player->second.isReadingStatus = true;
    auto message = QDBusMessage::createMethodCall(busName, playerPath, propertiesInterface, QStringLiteral("Get"));
    message << playerInterface << playbackStatus;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        const auto found = m_players.find(busName);
        if (found == m_players.end()) {
            return;
        }
        // Cleared before the error check, since a flag left set after a failure would block later
        // status reads of this entry.
        found->second.isReadingStatus = false;
        if (reply.isError()) {
            // An error or no answer in time: other players go first.
            noteAnswer(busName, false);
            return;
        }
        // No known status is longer than this: a longer text is kept cut.
        const QString status = mprisBoundedText(reply.value().variant().toString(), 16);
        // An unknown status does not restore isAnswering, nor does it clear it. For a new player
        // replying "Buffering" the flag stays true, yet selectMprisPlayer() still ranks it as not
        // answering because of the text.
        const bool answers = found->second.isAnswering || isKnownMprisPlaybackStatus(status);
        // The first reply counts even when it brings nothing new: if a signal already announced
        // "Playing", the same status read here still turns hasAnswered true and can raise the
        // player's rank.
        if (found->second.playbackStatus != status || found->second.isAnswering != answers
            || !found->second.hasAnswered) {
            found->second.playbackStatus = status;
            found->second.isAnswering = answers;
            found->second.hasAnswered = true;
            update();
        }
    });
}

void MprisPlayerDirectory::readIdentity(const QString& busName)
{
    auto message = QDBusMessage::createMethodCall(busName, playerPath, propertiesInterface, QStringLiteral("Get"));
    message << rootInterface << QStringLiteral("Identity");
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        const auto found = m_players.find(busName);
        if (reply.isError() || found == m_players.end()) {
            return;
        }
        // A name for one line of the panel: one line, of a modest length. It
        // is cut before anything else looks at it: a player may send megabytes.
        QString identity = mprisBoundedText(reply.value().variant().toString(), 4 * longestIdentity).simplified();
        // A name of 100 characters is cut to 79 and the ellipsis brings it to 80, the limit
        // itself.
        if (identity.size() > longestIdentity) {
            identity.truncate(longestIdentity - 1);
            // The cut may fall inside a surrogate pair; the leftover half is dropped, as it would
            // be invalid text.
            if (identity.back().isHighSurrogate()) {
                identity.chop(1);
            }
            identity = identity.trimmed() + QChar(0x2026);
        }
        // Emits changed() directly because the identity does not influence the selection.
        if (found->second.identity != identity) {
            found->second.identity = identity;
            emit changed();
        }
    });
}

void MprisPlayerDirectory::nameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                            const QString& newOwner, const QDBusMessage& message)
{
    // Only the bus itself speaks for names.
    if (message.service() != busService || !isMusicMprisPlayer(name)) {
        return;
    }
    // An empty new owner means the name was released. Names that were not in the table erase
    // nothing and cause no signal.
    if (newOwner.isEmpty()) {
        if (m_players.erase(name) > 0) {
            update();
        }
        return;
    }
    // A new player, or another program took the name over: either way it is new.
    add(name, newOwner, ++m_changeCounter);
    update();
}

void MprisPlayerDirectory::propertiesChanged(const QString& interfaceName, const QVariantMap& changedProperties,
                                             const QStringList& invalidatedProperties, const QDBusMessage& message)
{
    // An empty sender must be refused here: it would equal the empty owner of players whose owner
    // has not been read yet.
    if (interfaceName != playerInterface || message.service().isEmpty()) {
        return;
    }
    bool changed = false;
    // The loop does not stop at the first match, because one connection may own several player
    // names.
    for (auto& [busName, player] : m_players) {
        if (player.owner != message.service()) {
            continue;
        }
        const auto status = changedProperties.constFind(playbackStatus);
        if (status != changedProperties.constEnd()) {
            player.playbackStatus = mprisBoundedText(status->toString(), 16);
        }
        // A new status or track moves the player forward in the order; a change of another
        // property, such as the volume, does not.
        if (status != changedProperties.constEnd() || changedProperties.contains(metadata)) {
            player.changeOrder = ++m_changeCounter;
            changed = true;
        }
        // A signal costs a player nothing, so one that does not answer may
        // still announce: it is heard again only once it answers a call.
        const bool mayAnswerAgain = !player.isAnswering && status != changedProperties.constEnd()
                                    && isKnownMprisPlaybackStatus(player.playbackStatus);
        // An invalidated property is named without its value, so the status has to be fetched. The
        // call only starts a request and leaves the map's entries in place, so the loop can go on.
        if (mayAnswerAgain || invalidatedProperties.contains(playbackStatus)) {
            readPlaybackStatus(busName);
        }
    }
    if (changed) {
        update();
    }
}

// The selection is stored before the signal goes out, so a slot that calls selectedPlayer() sees
// the new result. The signal is sent even when the same player stays selected, since its status or
// track may have changed.
void MprisPlayerDirectory::update()
{
    m_selected = selectMprisPlayer(players());
    emit changed();
}

}  // namespace lirva
