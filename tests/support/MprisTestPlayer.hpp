#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace lirva::test {

/// A media player on a D-Bus connection: owns "org.mpris.MediaPlayer2.<name>",
/// answers the properties and the player interface at /org/mpris/MediaPlayer2
/// from fields the test sets, announces its changes as a player does, and
/// keeps the readings and commands it was sent.
class MprisTestPlayer : public QDBusVirtualObject {
public:
    /// How requests (readings, the playback status, the metadata, commands)
    /// are answered; the player's name is always given.
    enum class Answer {
        normally,
        /// No answer at all: the caller's timeout ends the call. Its
        /// announcements still go out: a hung player may still signal.
        never,
        /// org.freedesktop.DBus.Error.AccessDenied.
        accessDenied,
        /// An error of the player's own.
        failure,
    };

    static constexpr auto errorName = "org.mpris.MediaPlayer2.LirvaTest.Error.Failed";
    static constexpr auto errorMessage = "The test player failed.";

    explicit MprisTestPlayer(QString name = QStringLiteral("lirvatest"));
    ~MprisTestPlayer() override;

    /// Takes the name on `connection`; false (with `errorString()`) when the bus refused.
    bool start(QDBusConnection connection);
    /// Gives the name back: the player quits.
    void stop();
    const QString& errorString() const { return m_error; }
    QString busName() const;

    /// A track's metadata as players give it.
    static QVariantMap track(const QString& title, const QStringList& artists, const QString& album,
                             const QString& trackID, qint64 lengthMicroseconds,
                             const QString& artUrl = QString());

    /// Sets and announces the playback status ("Playing", "Paused", "Stopped",
    /// or any other text a player might send).
    void setPlaybackStatus(const QString& status, bool announce = true);
    /// Sets and announces the current track.
    void setMetadata(const QVariantMap& metadata, bool announce = true);
    /// Gives the current track an artwork address (none when empty) and
    /// announces it, as players do that find the artwork after the track
    /// has started.
    void setArtUrl(const QString& url);
    void setPosition(qint64 microseconds) { m_position = microseconds; }
    void setAnswer(Answer answer) { m_answer = answer; }
    /// The name it gives for people (its "Identity"); set before `start`.
    void setIdentity(const QString& identity) { m_identity = identity; }

    /// Readings of the player interface (GetAll) so far.
    int readings() const { return m_readings; }
    /// "Previous", "PlayPause" and "Next", in the order they came.
    const QStringList& commands() const { return m_commands; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void announce(const QVariantMap& changedProperties);
    QVariantMap playerProperties() const;
    /// Answers a request as `m_answer` says; false when it gave no answer.
    bool answerRequest(const QDBusMessage& message, const QDBusConnection& connection, const QVariantList& reply);

    QString m_name;
    std::optional<QDBusConnection> m_connection;
    QString m_error;
    QString m_status = QStringLiteral("Playing");
    QString m_identity = QStringLiteral("Lirva Test Player");
    QVariantMap m_metadata;
    qint64 m_position = 0;
    Answer m_answer = Answer::normally;
    int m_readings = 0;
    QStringList m_commands;
    /// Requests held without an answer.
    QList<QDBusMessage> m_unanswered;
};

}  // namespace lirva::test
