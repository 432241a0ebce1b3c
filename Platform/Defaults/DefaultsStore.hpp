#pragma once

#include "Defaults/AtomicFileWriter.hpp"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lirva {

/// A user-defaults store over one property-list file.
///
/// Values are typed (see PropertyList.hpp for the QVariant forms). Reads come
/// from memory; every assignment writes the whole file through at once,
/// atomically: a write that fails (a full disk, say) leaves the file exactly
/// as it was and is reported (see writeFileAtomically). A file that was read
/// but does not parse is damaged, and so is one larger than
/// plist::maximumFileBytes (which is not read at all): it is moved aside,
/// kept beside the original with a ".damaged-<time>" suffix, and the store
/// starts empty. A file that cannot be read at all stays where it is,
/// the store starts empty and writes are suspended for the life of the store,
/// so the file is never overwritten. Nothing larger than
/// plist::maximumFileBytes is ever written either, since it would not be
/// read back: such a write is refused and fails like any other. A failed
/// write is reported on stderr, once until a write succeeds again or fails
/// differently, and so is it to the write observers (see
/// addWriteObserver), so that the application can say so in its window; the
/// assignment stays in memory and reaches the file with the next write that
/// succeeds.
///
/// Reads and writes may come from any thread: a lock serialises them (the
/// pairing token store reads and writes its account key off the main thread).
class DefaultsStore {
public:
    /// Why a write failed.
    enum class WriteFailure {
        suspended,    ///< writes are suspended (see loadProblem())
        unencodable,  ///< the values could not be encoded
        tooLarge,     ///< the file would be larger than plist::maximumFileBytes
        diskFull,     ///< the disk, or the user's share of it, is full
        file,         ///< the file could not be replaced for another reason
    };

    /// Called after a write whose outcome differs from the last one's: the
    /// first failure, a failure of another kind or sentence, and the first
    /// success after a failure. It runs on the thread that wrote, after the
    /// store has let go of its values, so it may read the store; it must not
    /// add or remove an observer, and should only hand the news on.
    using WriteObserver = std::function<void()>;

    /// `writeFaults` lets a test fail steps of the file writes.
    explicit DefaultsStore(QString filePath, FileWriteFaults writeFaults = {});

    /// The process-wide store over the settings file; created on first use.
    static std::shared_ptr<DefaultsStore> standard();

    const QString& filePath() const { return m_filePath; }

    /// Set when the file could not be read or parsed at creation; says what
    /// happened to it and to the settings.
    const std::optional<QString>& loadProblem() const { return m_loadProblem; }

    /// The stored value with its type; an invalid QVariant when absent.
    QVariant object(const QString& key) const;
    bool contains(const QString& key) const;

    /// A number gives its value (a real truncated toward zero), a Boolean
    /// 0 or 1, a numeric text its number; anything else, or absence, 0.
    qint64 integer(const QString& key) const;
    /// A Boolean gives itself, a number whether it is non-zero, a text
    /// "YES"/"true" true and a numeric text whether its number is non-zero;
    /// anything else, or absence, false.
    bool boolean(const QString& key) const;
    /// A number gives its value, a numeric text its number; else 0.
    double real(const QString& key) const;
    /// A text gives itself, a number its decimal form; else none.
    std::optional<QString> string(const QString& key) const;
    /// Lists are returned as stored, elements untouched.
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    /// Stores and writes through. An invalid QVariant removes the key; a value
    /// that is not a property-list value is ignored.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    QVariantMap dictionaryRepresentation() const;

    /// The last write's failure as a sentence, if it failed.
    std::optional<QString> lastWriteError() const;
    /// The kind of the last write's failure, if it failed.
    std::optional<WriteFailure> lastWriteFailure() const;
    /// Why writes are suspended, as the end of a sentence ("the settings
    /// file could not be read at launch"); none while they are not.
    std::optional<QString> writesSuspendedBecause() const;

    /// Adds `observer` (see WriteObserver); returns the number that removes it.
    int addWriteObserver(WriteObserver observer);
    /// Removes an observer; once this returns, it is not called any more
    /// (a call under way on another thread is waited for).
    void removeWriteObserver(int id);

    /// The size in bytes of the file a write would make with `changes`
    /// assigned (an invalid QVariant removes its key; a value that is not a
    /// property-list value is left out, as set() ignores it); none when the
    /// values cannot be encoded. Nothing is assigned or written.
    std::optional<qint64> fileSizeWith(const QVariantMap& changes = {}) const;
    /// Whether the settings with `changes` assigned would make a file that is
    /// read back: encodable and no larger than plist::maximumFileBytes, so a
    /// write of them is not refused for what they are (the disk may still
    /// fail it). A caller that assigns several keys asks this first, so that
    /// it does not leave some of them written and the rest refused.
    bool fitsWith(const QVariantMap& changes) const;

private:
    void load();
    /// Writes the values out; the caller holds the lock. True when the
    /// outcome differs from the last write's, so the observers are told.
    bool write();
    bool finishWrite(std::optional<WriteFailure> failure, std::optional<QString> error);
    /// Tells every observer; the caller does not hold the lock.
    void notifyWriteObservers();
    /// The values with `changes` assigned; the caller holds the lock.
    QVariantMap valuesWith(const QVariantMap& changes) const;

    QString m_filePath;
    FileWriteFaults m_writeFaults;
    /// Guards the values and the write state.
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    std::optional<QString> m_loadProblem;
    std::optional<QString> m_lastWriteError;
    std::optional<WriteFailure> m_lastWriteFailure;
    /// Why writes are suspended; none while they are not.
    std::optional<QString> m_writesSuspendedBecause;
    /// Guards the observers, and is held while they are called, so that a
    /// removal waits for a call under way.
    std::mutex m_observersMutex;
    std::map<int, WriteObserver> m_observers;
    int m_nextObserverID = 1;
};

/// Reads a leading number from `text` the way the original defaults reader
/// does: leading white space, an optional sign, digits; stops at the first
/// other character. Returns none when no digit is found.
std::optional<qint64> leadingInteger(const QString& text);

}  // namespace lirva
