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
/// their playback status and the order in which they last changed, and the
/// one of them `selectMprisPlayer` picks.
///
/// Everything it asks the bus is asynchronous: the names already there (read
/// once at start), the owner and status of each, and from then on the bus's
/// name changes and the players' property changes. Until the first answers
/// arrive it knows no player.
class MprisPlayerDirectory : public QObject {
    Q_OBJECT

public:
    MprisPlayerDirectory(QDBusConnection connection, std::chrono::milliseconds callTimeout,
                         QObject* parent = nullptr);

    /// The player that stands for the music application; none while no player runs.
    const std::optional<QString>& selectedPlayer() const { return m_selected; }
    bool contains(const QString& busName) const { return m_players.count(busName) > 0; }
    std::vector<MprisPlayerEntry> players() const;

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
        quint64 changeOrder = 0;
    };

    void listNames();
    void add(const QString& busName, const QString& owner, quint64 changeOrder);
    void readOwner(const QString& busName);
    void readPlaybackStatus(const QString& busName);
    void update();

    QDBusConnection m_connection;
    int m_callTimeoutMs;
    std::map<QString, Player> m_players;
    quint64 m_changeCounter = 0;
    std::optional<QString> m_selected;
};

}  // namespace lirva
