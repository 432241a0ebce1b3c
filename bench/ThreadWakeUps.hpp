#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace lirva::bench {

/// The voluntary context switches in one /proc status file: how often that
/// thread went to sleep and was woken again.
inline qint64 voluntarySwitches(const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:")) {
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return 0;
}

/// Wake-ups of the calling thread so far.
inline qint64 mainThreadSwitches()
{
    return voluntarySwitches(QStringLiteral("/proc/thread-self/status"));
}

/// Wake-ups of every thread of this process so far.
inline qint64 processSwitches()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        total += voluntarySwitches(tasks.filePath(task + QStringLiteral("/status")));
    }
    return total;
}

}  // namespace lirva::bench
