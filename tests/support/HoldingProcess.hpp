#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace lirva::test {

/// A user id that no account has, for tests that run as root and need a
/// second user on the computer.
inline constexpr uid_t otherUserId = 64123;

/// Whether this process may act as another user (it runs as root).
bool canActAsOtherUser();

/// Gives `path`, and everything in it, to the other user; true when done.
bool giveToOtherUser(const QString& path);

/// Makes `process` run as the other user once started: its user and group
/// ids, and no supplementary groups.
void runAsOtherUser(QProcess& process);

/// A process (`sleep`) that holds what a launch of Lirva looks at, for as
/// long as it lives: a name in the abstract socket namespace, bound and
/// listened on, and advisory locks (flock) on files or folders. It takes
/// them before it starts sleeping, as the user given, so `isHolding()` is
/// true only once all of them are held.
class HoldingProcess {
public:
    struct Holds {
        /// Holds them as the other user (otherUserId) rather than as this one.
        bool asOtherUser = false;
        /// Empty for none.
        QByteArray abstractName{};
        /// Files (made when missing) or folders to lock.
        QList<QByteArray> lockedPaths{};
    };

    explicit HoldingProcess(const Holds& holds);
    ~HoldingProcess();
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    bool isHolding() const { return m_holding; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_holding = false;
};

}  // namespace lirva::test
