#pragma once

#include "Media/MprisPlayerSelection.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace lirva {

/// The media players on one D-Bus connection that are not browsers, with
/// their playback status, their own name ("Identity"), the order in which
/// they last changed and whether they answer, and the one of them
/// `selectMprisPlayer` picks.
///
/// Everything it asks the bus is asynchronous: the names already there (read
/// once at start), the owner and status of each, and from then on the bus's
/// name changes and the players' property changes. Until the first answers
/// arrive it knows no player. A player that does not answer holds up no
/// other: its calls end at their timeout, and at most one read of its
/// status is on its way at a time.
class MprisPlayerDirectory : public QObject {
    Q_OBJECT

public:
    MprisPlayerDirectory(QDBusConnection connection, std::chrono::milliseconds callTimeout,
                         QObject* parent = nullptr);

    /// The player that stands for the music application; none while no player runs.
    const std::optional<QString>& selectedPlayer() const { return m_selected; }
    bool contains(const QString& busName) const { return m_players.count(busName) > 0; }
    std::vector<MprisPlayerEntry> players() const;
    /// The player's own name for people ("mpv", "Rhythmbox"); empty until read
    /// or when it gives none.
    QString identity(const QString& busName) const;

    /// Tells how the player answered a request: one that failed, went
    /// unanswered or named no known status gives way to players that answer,
    /// until it answers again or its name gets a new owner. Announcing
    /// something is no answer: it has the player's status read, and that
    /// read's answer counts.
    void noteAnswer(const QString& busName, bool answered);

    /// The longest name for people kept from a player.
    static constexpr int longestIdentity = 80;

signals:
    /// A player appeared or vanished, or one changed its status or track.
    void changed();

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changedProperties,
                           const QStringList& invalidatedProperties, const QDBusMessage& message);

private:
    struct Player {
        /// The connection's unique name; empty until known. Property changes
        /// arrive from it.
        QString owner;
        QString playbackStatus;
        QString identity;
        quint64 changeOrder = 0;
        bool isAnswering = true;
        bool hasAnswered = false;
        /// A read of its status is on its way: another would only pile up
        /// behind it while it does not answer.
        bool isReadingStatus = false;
    };

    void listNames();
    void add(const QString& busName, const QString& owner, quint64 changeOrder);
    void readOwner(const QString& busName);
    void readPlaybackStatus(const QString& busName);
    void readIdentity(const QString& busName);
    void update();

    QDBusConnection m_connection;
    int m_callTimeoutMs;
    std::map<QString, Player> m_players;
    quint64 m_changeCounter = 0;
    std::optional<QString> m_selected;
};

}  // namespace lirva
