#pragma once

#include <QByteArray>
#include <QString>

namespace lirva::test {

/// A tmpfs of a few hundred kilobytes, mounted for one test and unmounted
/// when it goes. Mounting needs root: a test skips where `isMounted()` is
/// false.
class SmallDisk {
public:
    /// `options` are tmpfs's own, e.g. "size=512k" or "size=512k,nr_inodes=32".
    explicit SmallDisk(const QString& mountPoint, const QByteArray& options = "size=512k");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }

    /// Writes until the disk refuses more.
    void fill() const;
    /// Makes empty files until the disk has no inode left for another.
    void useUpInodes() const;
    /// Removes what fill() and useUpInodes() wrote: the disk has room again.
    void makeRoom() const;
    /// Mounts the disk again read-only, or writable again; true when done.
    bool setReadOnly(bool readOnly) const;

private:
    QString m_path;
    bool m_mounted = false;
};

}  // namespace lirva::test
