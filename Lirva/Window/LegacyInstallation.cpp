#include "Window/LegacyInstallation.hpp"

#include "App/SharedModelContainer.hpp"
#include "Defaults/AtomicFileWriter.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Files/FileDescriptor.hpp"
#include "Files/FolderRemover.hpp"
#include "Focus/FocusSession.hpp"
#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "Paths/AppPaths.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <memory>
#include <vector>

namespace lirva::LegacyInstallation {
namespace {

const QString previousSupportFolder = QStringLiteral("Library/Application Support");
const QString previousStoreName = QStringLiteral("default.store");
const QString previousPreferences = QStringLiteral("Library/Preferences/com.morvinctal.Belvantor.plist");
constexpr std::array<const char*, 2> audioFileNames{"me.caf", "them.caf"};

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Failure fileError(const QString& format, const QString& path, int error)
{
    return Failure(FileError{format.arg(path, systemMessage(error))});
}

Failure readError(const QString& path, int error)
{
    return fileError(QStringLiteral("The file %1 could not be read: %2."), path, error);
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

/// A file of the previous installation, opened for reading: none when
/// nothing is there.
using OpenedSource = tl::expected<std::optional<FileDescriptor>, Failure>;

/// Opens `name` in the folder `directory` (or `path` itself when `directory`
/// is AT_FDCWD) without following a symbolic link and without waiting on a
/// pipe; only a regular file is taken.
OpenedSource openRegularSource(int directory, const QByteArray& name, const QString& path)
{
    FileDescriptor fd(::openat(directory, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        const int error = errno;
        if (error == ENOENT) {
            return std::optional<FileDescriptor>();
        }
        if (error == ELOOP) {
            return tl::unexpected(Failure(ImportError::invalidDirectory));
        }
        return tl::unexpected(readError(path, error));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return tl::unexpected(readError(path, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return tl::unexpected(Failure(ImportError::invalidDirectory));
    }
    return std::optional<FileDescriptor>(std::move(fd));
}

Failure cancelledFailure()
{
    return Failure(FileError{QStringLiteral("The import was cancelled. Nothing was imported.")});
}

/// Counts the bytes an import copies and reports how far it has got, in
/// whole percents that never go back; 100 only once `finish` says so.
class CopyProgress {
public:
    CopyProgress(qint64 total, ImportProgress report, const std::atomic<bool>* cancelled)
        : m_total(total)
        , m_report(std::move(report))
        , m_cancelled(cancelled)
    {
        announce(0);
    }

    /// Counts `bytes` more; false when the import has been cancelled.
    bool advance(qint64 bytes)
    {
        m_done += bytes;
        if (m_total > 0) {
            announce(static_cast<int>(std::min<qint64>(99, m_done * 100 / m_total)));
        }
        return !isCancelled();
    }

    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }

    void finish() { announce(100); }

private:
    void announce(int percent)
    {
        if (percent > m_reported) {
            m_reported = percent;
            if (m_report) {
                m_report(percent);
            }
        }
    }

    qint64 m_total;
    qint64 m_done = 0;
    int m_reported = -1;
    ImportProgress m_report;
    const std::atomic<bool>* m_cancelled;
};

/// Copies everything `source` holds into a new file `name` in the folder
/// `directory`; the file must not exist yet. Holes in `source` stay holes in
/// the copy. Each megabyte is counted in `progress`, and a cancel stops the
/// copy there.
std::optional<Failure> copyInto(const FileDescriptor& source, const QString& sourcePath, int directory,
                                const QByteArray& name, const QString& destinationPath, CopyProgress& progress)
{
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) {
        return readError(sourcePath, errno);
    }
    FileDescriptor destination(
        ::openat(directory, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!destination.isOpen()) {
        return fileError(QStringLiteral("The file %1 could not be created: %2."), destinationPath, errno);
    }
    const auto writeFailure = [&](int error) {
        return fileError(QStringLiteral("The file %1 could not be written: %2."), destinationPath, error);
    };
    // The size when the copy begins: a file that grows meanwhile is copied
    // as it was, one that shrinks as far as it goes.
    const off_t size = status.st_size;
    std::vector<char> buffer(1024 * 1024);
    off_t offset = 0;
    while (offset < size) {
        // Where the next data begins; a file system that cannot say has
        // data everywhere.
        off_t data = ::lseek(source.get(), offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                data = size;
            } else if (errno == EINVAL || errno == EOPNOTSUPP) {
                data = offset;
            } else {
                return readError(sourcePath, errno);
            }
        }
        data = std::min(data, size);
        if (data > offset) {
            if (!progress.advance(data - offset)) {
                return cancelledFailure();
            }
            offset = data;
            if (offset >= size) {
                break;
            }
        }
        off_t hole = ::lseek(source.get(), offset, SEEK_HOLE);
        if (hole < 0 || hole > size) {
            hole = size;
        }
        bool shrank = false;
        while (offset < hole) {
            const auto wanted = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(buffer.size()), hole - offset));
            const ssize_t got = ::pread(source.get(), buffer.data(), wanted, offset);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return readError(sourcePath, errno);
            }
            if (got == 0) {
                shrank = true;
                break;
            }
            ssize_t written = 0;
            while (written < got) {
                const ssize_t put = ::pwrite(destination.get(), buffer.data() + written,
                                             static_cast<size_t>(got - written), offset + written);
                if (put < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return writeFailure(errno);
                }
                written += put;
            }
            offset += got;
            if (!progress.advance(got)) {
                return cancelledFailure();
            }
        }
        if (shrank) {
            break;
        }
    }
    // A hole at the end is made by the length alone.
    if (::ftruncate(destination.get(), offset) != 0) {
        return writeFailure(errno);
    }
    return std::nullopt;
}

/// `failure` with every mention of the folder `copies` (where the previous
/// store was copied to be read) naming `originals` instead.
Failure namingOriginals(Failure failure, const QString& copies, const QString& originals)
{
    return std::visit(
        [&](auto cause) -> Failure {
            using T = std::decay_t<decltype(cause)>;
            if constexpr (std::is_same_v<T, ObjectStoreError> || std::is_same_v<T, FileError>
                          || std::is_same_v<T, plist::ReadError>) {
                cause.message.replace(copies, originals);
            }
            return Failure(std::move(cause));
        },
        failure.cause());
}

/// The previous preferences: the top-level dictionary, or nothing when the
/// file is missing or holds something else. Read by the settings reader, so
/// a file over its bound (plist::maximumFileBytes) is refused unread.
tl::expected<QVariantMap, Failure> readPreviousSettings(const QString& path)
{
    auto parsed = plist::readFile(path);
    if (!parsed) {
        plist::ReadError error = parsed.error();
        switch (error.kind) {
        case plist::ReadError::Kind::Missing:
            return QVariantMap();
        case plist::ReadError::Kind::TooLarge:
            return tl::unexpected(Failure(FileError{QStringLiteral("The file %1 could not be read: it is larger than %2 MiB.")
                                                        .arg(path)
                                                        .arg(plist::maximumFileBytes / (1024 * 1024))}));
        case plist::ReadError::Kind::Unreadable: {
            // The reader's sentence, with the file named.
            const QString reason = error.message.section(QStringLiteral(": "), 1, -1);
            return tl::unexpected(
                Failure(FileError{QStringLiteral("The file %1 could not be read: %2").arg(path, reason)}));
        }
        case plist::ReadError::Kind::Malformed:
            break;
        }
        error.message = QStringLiteral("The file %1 could not be read. %2").arg(path, error.message);
        return tl::unexpected(Failure(std::move(error)));
    }
    if (parsed->typeId() != QMetaType::QVariantMap) {
        return QVariantMap();
    }
    return parsed->toMap();
}

/// Copies the previous store file, and its write-ahead log when there is
/// one, into `folder`, so that reading it cannot touch the original. Returns
/// the copy's path.
tl::expected<QString, Failure> copyPreviousStore(const QString& storePath, const QString& folder,
                                                CopyProgress& progress)
{
    FileDescriptor target(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.isOpen()) {
        return tl::unexpected(fileError(QStringLiteral("The folder %1 could not be opened: %2."), folder, errno));
    }
    const QString copy = QDir(folder).filePath(previousStoreName);
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        const QString source = storePath + suffix;
        auto opened = openRegularSource(AT_FDCWD, encoded(source), source);
        if (!opened) {
            return tl::unexpected(opened.error());
        }
        if (!*opened) {
            if (suffix.isEmpty()) {
                return tl::unexpected(Failure(ImportError::invalidDirectory));
            }
            continue;
        }
        if (auto failure = copyInto(**opened, source, target.get(), encoded(previousStoreName + suffix), copy + suffix,
                                    progress)) {
            // Only a failure to read names the original; a failure to write
            // the copy says so.
            if (const auto* problem = std::get_if<FileError>(&failure->cause());
                problem && problem->message.contains(folder)) {
                return tl::unexpected(Failure(FileError{
                    QStringLiteral("The file %1 could not be copied for reading: %2")
                        .arg(source, problem->message.section(QStringLiteral(": "), -1))}));
            }
            return tl::unexpected(*failure);
        }
    }
    return copy;
}

/// The records of the previous store, in the order read.
struct PreviousRecords {
    std::vector<std::shared_ptr<InboxItem>> inboxItems;
    std::vector<std::shared_ptr<FocusSession>> focusSessions;
    std::vector<std::shared_ptr<Meeting>> meetings;
};

tl::expected<PreviousRecords, Failure> readPreviousRecords(ModelContext& context)
{
    PreviousRecords records;
    auto items = context.fetch<InboxItem>();
    if (!items) {
        return tl::unexpected(Failure(items.error()));
    }
    records.inboxItems = std::move(*items);
    auto sessions = context.fetch<FocusSession>();
    if (!sessions) {
        return tl::unexpected(Failure(sessions.error()));
    }
    records.focusSessions = std::move(*sessions);
    auto meetings = context.fetch<Meeting>();
    if (!meetings) {
        return tl::unexpected(Failure(meetings.error()));
    }
    // A meeting's identifier names its audio folder: one that is not an
    // identifier (it reads as the null one) cannot name a folder.
    for (const auto& meeting : *meetings) {
        if (meeting->id.get().isNull()) {
            return tl::unexpected(Failure(ObjectStoreError{
                ObjectStoreError::Kind::fetch,
                QStringLiteral("A meeting in the previous installation's data store has a damaged identifier. Nothing "
                               "was imported.")}));
        }
    }
    records.meetings = std::move(*meetings);
    return records;
}

std::shared_ptr<InboxItem> copyOf(const InboxItem& old)
{
    auto item = InboxItem::make(old.text, old.createdAt, std::nullopt, old.isCompleted);
    item->typeRawValue = old.typeRawValue.get();
    return item;
}

std::shared_ptr<FocusSession> copyOf(const FocusSession& old)
{
    auto session = std::make_shared<FocusSession>();
    session->name = old.name.get();
    session->selectedDuration = old.selectedDuration.get();
    session->selectedDurationSeconds = old.selectedDurationSeconds.get();
    session->customMinutes = old.customMinutes.get();
    session->selectedMinutes = old.selectedMinutes.get();
    session->startDate = old.startDate.get();
    session->endDate = old.endDate.get();
    session->pausedRemainingSeconds = old.pausedRemainingSeconds.get();
    session->state = old.state.get();
    session->completionDate = old.completionDate.get();
    session->resetDate = old.resetDate.get();
    session->updatedAt = old.updatedAt.get();
    session->isCurrent = old.isCurrent.get();
    return session;
}

std::shared_ptr<Meeting> copyOf(const Meeting& old)
{
    auto meeting = Meeting::make(old.id, old.title, old.sourceAppBundleID, old.sourceAppName, old.startedAt,
                                 MeetingState::recording, old.isAutoStopEnabled);
    meeting->endedAt = old.endedAt.get();
    meeting->stateRawValue = old.stateRawValue.get();
    meeting->failureReason = old.failureReason.get();
    meeting->segmentsData = old.segmentsData.get();
    meeting->jotsData = old.jotsData.get();
    meeting->notesData = old.notesData.get();
    meeting->editedNotesMarkdown = old.editedNotesMarkdown.get();
    return meeting;
}

/// Where an import keeps what it writes outside the store until the records
/// are saved: the meeting folders under their final names and the settings
/// to copy. Its name is no meeting identifier, so no record names it.
QString stagingFolderIn(const QString& destinationMeetingsFolder)
{
    return QDir(destinationMeetingsFolder).filePath(QStringLiteral(".import-in-progress"));
}

/// The settings an import copies, written before its records are saved: once
/// it exists, a store that holds records has them from this import.
QString stagedSettingsIn(const QString& staging)
{
    return QDir(staging).filePath(QStringLiteral("settings.plist"));
}

/// The name of the staged settings inside the staging folder.
constexpr const char* stagedSettingsName = "settings.plist";

/// Opens the staging folder itself, never what a link in its place points to.
FileDescriptor openStaging(const QString& staging)
{
    return FileDescriptor(
        ::open(encoded(staging).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

/// Removes the staging folder, the staged settings first: a folder left
/// without them is never taken for a finished save. Whatever else stands at
/// its name goes as itself (a link as a link, a file or a pipe as itself),
/// and nothing a link points to is touched. Returns why something is left.
std::optional<QString> removeStaging(const QString& staging)
{
    const FileDescriptor folder = openStaging(staging);
    // A folder at the settings' name holds no settings: it goes with the rest.
    if (folder.isOpen() && ::unlinkat(folder.get(), stagedSettingsName, 0) != 0 && errno != ENOENT && errno != EISDIR
        && errno != EPERM) {
        return fileError(QStringLiteral("The file %1 could not be removed: %2."), stagedSettingsIn(staging), errno)
            .description();
    }
    return removeFolder(staging);
}

/// The meeting identifier a folder is named after, when it is one.
std::optional<QUuid> meetingFolderIdentifier(const QString& name)
{
    const QUuid id = QUuid::fromString(name);
    if (id.isNull() || id.toString(QUuid::WithoutBraces).toUpper() != name) {
        return std::nullopt;
    }
    return id;
}

/// Copies one meeting's audio folder into the staging folder.
class AudioCopy {
public:
    AudioCopy(QString previousMeetingsFolder, QString stagingFolder)
        : m_previous(std::move(previousMeetingsFolder))
        , m_staging(std::move(stagingFolder))
    {
    }

    std::optional<Failure> copy(const QUuid& id, CopyProgress& progress)
    {
        // The folder's name comes from the parsed identifier, never from
        // stored text.
        const QString name = id.toString(QUuid::WithoutBraces).toUpper();
        const QString previousFolder = QDir(m_previous).filePath(name);
        FileDescriptor previous(::open(encoded(previousFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!previous.isOpen()) {
            const int error = errno;
            if (error == ENOENT) {
                return std::nullopt;  // the meeting comes without audio
            }
            if (error == ELOOP || error == ENOTDIR) {
                return Failure(ImportError::invalidDirectory);
            }
            return fileError(QStringLiteral("The folder %1 could not be opened: %2."), previousFolder, error);
        }

        if (auto problem = paths::makePrivateFolders(m_staging)) {
            return Failure(FileError{*problem});
        }
        const QString newFolder = QDir(m_staging).filePath(name);
        if (::mkdir(encoded(newFolder).constData(), 0700) != 0) {
            const int error = errno;
            if (error == EEXIST) {
                // The previous store holds two meetings of one identifier.
                return Failure(ImportError::destinationNotEmpty);
            }
            return fileError(QStringLiteral("The folder %1 could not be created: %2."), newFolder, error);
        }
        FileDescriptor target(::open(encoded(newFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.isOpen()) {
            return fileError(QStringLiteral("The folder %1 could not be opened: %2."), newFolder, errno);
        }

        for (const char* fileName : audioFileNames) {
            const QString sourcePath = QDir(previousFolder).filePath(QString::fromLatin1(fileName));
            auto source = openRegularSource(previous.get(), QByteArray(fileName), sourcePath);
            if (!source) {
                return source.error();
            }
            if (!*source) {
                continue;
            }
            if (auto failure = copyInto(**source, sourcePath, target.get(), QByteArray(fileName),
                                        QDir(newFolder).filePath(QString::fromLatin1(fileName)), progress)) {
                return failure;
            }
        }
        return std::nullopt;
    }

private:
    QString m_previous;
    QString m_staging;
};

/// The bytes an import copies: the previous store with its log, and the two
/// audio files of every meeting folder beside it. Nothing is followed through
/// a link, and what cannot be looked at counts nothing.
qint64 bytesToCopy(const QString& storePath, const QString& previousMeetings)
{
    const auto regularSize = [](int folder, const QByteArray& name) -> qint64 {
        struct stat status {};
        return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
                   ? status.st_size
                   : 0;
    };
    qint64 total = regularSize(AT_FDCWD, encoded(storePath)) + regularSize(AT_FDCWD, encoded(storePath + "-wal"));
    const FileDescriptor meetings(
        ::open(encoded(previousMeetings).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!meetings.isOpen()) {
        return total;
    }
    int error = 0;
    const auto names = folderEntryNames(meetings.get(), error);
    for (const QByteArray& name : names.value_or(std::vector<QByteArray>())) {
        if (!meetingFolderIdentifier(QFile::decodeName(name))) {
            continue;
        }
        const FileDescriptor folder(
            ::openat(meetings.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (folder.isOpen()) {
            for (const char* fileName : audioFileNames) {
                total += regularSize(folder.get(), QByteArray(fileName));
            }
        }
    }
    return total;
}

/// Whether to stop at `step`, as a crash there would.
bool interrupted(const ImportInterruption& interruption, ImportStep step)
{
    return interruption && interruption(step);
}

Failure interruptedFailure()
{
    return Failure(FileError{QStringLiteral("The import was interrupted.")});
}

/// The staged meeting folders, by name: only real folders named by a meeting
/// identifier, never a link. None, with errno set, when the folder cannot be
/// read.
std::optional<QStringList> stagedMeetingFolders(int staging)
{
    int error = 0;
    const auto entries = folderEntryNames(staging, error);
    if (!entries) {
        errno = error;
        return std::nullopt;
    }
    QStringList names;
    for (const QByteArray& entry : *entries) {
        const QString name = QFile::decodeName(entry);
        struct stat status {};
        if (meetingFolderIdentifier(name) && ::fstatat(staging, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(status.st_mode)) {
            names << name;
        }
    }
    names.sort();
    return names;
}

/// Moves the entry `name` of the folder `destination` (whose path is
/// `destinationPath`) to a new name beside it, "<name>.kept-<time>", which no
/// meeting can have. Returns the new path.
tl::expected<QString, Failure> setAside(int destination, const QString& destinationPath, const QString& name)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    for (int n = 1;; ++n) {
        QString kept = name + QStringLiteral(".kept-") + stamp;
        if (n > 1) {
            kept += u'-' + QString::number(n);
        }
        const QByteArray from = encoded(name);
        const QByteArray to = encoded(kept);
        int moved = ::renameat2(destination, from.constData(), destination, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: look first. Only one
            // Lirva runs, so nothing else takes the name meanwhile.
            struct stat status {};
            if (::fstatat(destination, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
            } else {
                moved = ::renameat(destination, from.constData(), destination, to.constData());
            }
        }
        if (moved == 0) {
            return QDir(destinationPath).filePath(kept);
        }
        if (errno != EEXIST) {
            return tl::unexpected(fileError(QStringLiteral("The folder %1 could not be moved aside: %2."),
                                            QDir(destinationPath).filePath(name), errno));
        }
    }
}

/// Why the staged meeting folder `stagedFolder`, in the staging folder open
/// as `staging`, could not be moved to `finalFolder`, the move having failed
/// with `error`. A folder that moves to another folder must be
/// writable itself (its ".." entry changes): when the staged one cannot be
/// read or written, it is the one named, not the place it was going to.
Failure movingFailure(int staging, const QString& stagedFolder, const QString& finalFolder, int error)
{
    const QByteArray entry = encoded(QFileInfo(stagedFolder).fileName());
    if (::faccessat(staging, entry.constData(), R_OK | X_OK, AT_EACCESS) != 0) {
        return fileError(QStringLiteral("The folder %1 could not be read: %2."), stagedFolder, errno);
    }
    if (::faccessat(staging, entry.constData(), W_OK, AT_EACCESS) != 0) {
        return fileError(QStringLiteral("The folder %1 could not be moved into place: %2."), stagedFolder, errno);
    }
    return fileError(QStringLiteral("The folder %1 could not be created: %2."), finalFolder, error);
}

/// Everything after the records are saved: the staged meeting folders move to
/// their final names, the settings and the marker are written, and the
/// staging folder goes. The settings are `knownSettings` when given (the
/// import holds them; an empty map writes none), else the staged ones.
/// Whatever already has a meeting folder's name (a folder no record names
/// while the store is empty, which may hold the user's files) is set aside
/// beside it, never removed. Each step can be done again, so an interrupted
/// finish is finished by the next one; the staging folder stays until every
/// step is done and on disk.
std::optional<Failure> finishStaged(const QString& destination, DefaultsStore& defaults,
                                    const ImportInterruption& interruption,
                                    const std::optional<QVariantMap>& knownSettings = std::nullopt)
{
    const QString staging = stagingFolderIn(destination);
    const FileDescriptor stagingFolder = openStaging(staging);
    if (!stagingFolder.isOpen()) {
        return fileError(QStringLiteral("The folder %1 could not be read: %2."), staging, errno);
    }
    const FileDescriptor destinationFolder(
        ::open(encoded(destination).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!destinationFolder.isOpen()) {
        return fileError(QStringLiteral("The folder %1 could not be opened: %2."), destination, errno);
    }
    const auto names = stagedMeetingFolders(stagingFolder.get());
    if (!names) {
        return fileError(QStringLiteral("The folder %1 could not be read: %2."), staging, errno);
    }
    for (const QString& name : *names) {
        const QByteArray entry = encoded(name);
        const QString finalFolder = QDir(destination).filePath(name);
        struct stat status {};
        if (::fstatat(destinationFolder.get(), entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            auto kept = setAside(destinationFolder.get(), destination, name);
            if (!kept) {
                return kept.error();
            }
            std::fprintf(stderr, "Lirva: %s stood where an imported meeting's audio goes; it was kept as %s.\n",
                         qPrintable(finalFolder), qPrintable(*kept));
        }
        if (::renameat(stagingFolder.get(), entry.constData(), destinationFolder.get(), entry.constData()) != 0) {
            return movingFailure(stagingFolder.get(), QDir(staging).filePath(name), finalFolder, errno);
        }
        if (interrupted(interruption, ImportStep::meetingFolderMoved)) {
            return interruptedFailure();
        }
    }

    const QString marker = QString::fromLatin1(markerKey);
    if (!defaults.boolean(marker)) {
        QVariantMap settings;
        if (knownSettings) {
            settings = *knownSettings;
        } else {
            auto staged = plist::readFile(stagedSettingsIn(staging));
            if (!staged && staged.error().kind != plist::ReadError::Kind::Missing) {
                return Failure(FileError{QStringLiteral("The settings of the import in %1 could not be read. %2")
                                             .arg(staging, staged.error().message)});
            }
            settings = staged ? staged->toMap() : QVariantMap();
        }
        for (const QString& key : importedPreferenceKeys()) {
            const auto found = settings.constFind(key);
            if (found != settings.constEnd()) {
                defaults.set(key, *found);
            }
        }
        if (interrupted(interruption, ImportStep::settingsWritten)) {
            return interruptedFailure();
        }
        defaults.set(marker, true);
        if (interrupted(interruption, ImportStep::markerWritten)) {
            return interruptedFailure();
        }
    }
    // Until the settings are on disk, the staged ones stay for the next
    // launch to write again.
    if (const auto writeError = defaults.lastWriteError()) {
        return Failure(FileError{QStringLiteral("The settings could not be saved: %1").arg(*writeError)});
    }
    // The import is complete: what cannot be removed now is tried again at
    // the next launch.
    if (auto problem = removeStaging(staging)) {
        std::fprintf(stderr, "Lirva: the import finished, but its staging folder is left: %s\n", qPrintable(*problem));
    }
    return std::nullopt;
}

tl::expected<bool, Failure> holdsRecords(ModelContext& context)
{
    for (auto count : {context.fetchCount<InboxItem>(), context.fetchCount<FocusSession>(),
                       context.fetchCount<Meeting>()}) {
        if (!count) {
            return tl::unexpected(Failure(count.error()));
        }
        if (*count > 0) {
            return true;
        }
    }
    return false;
}

/// The settings file `defaults` writes once `copied` and the marker are in
/// it, and at every step on the way there (each setting is written on its
/// own, and a setting replaced by a shorter one still has its longer value
/// before it is reached): none when it stays within
/// maximumImportedSettingsBytes, which leaves room for every setting Lirva
/// writes after the import, else the refusal.
std::optional<Failure> checkSettingsFit(const QVariantMap& current, const QVariantMap& copied)
{
    QVariantMap largest = current;
    for (auto it = copied.cbegin(); it != copied.cend(); ++it) {
        const auto before = largest.constFind(it.key());
        if (before == largest.constEnd()
            || plist::serializeBinary(*before).size() < plist::serializeBinary(it.value()).size()) {
            largest.insert(it.key(), it.value());
        }
    }
    largest.insert(QString::fromLatin1(markerKey), true);
    const QByteArray bytes = plist::serializeBinary(largest);
    if (bytes.isEmpty() || bytes.size() > maximumImportedSettingsBytes) {
        return Failure(FileError{
            QStringLiteral("The previous settings are too large to import: with them, the settings file would be "
                           "larger than %1 MiB. Nothing was imported.")
                .arg(maximumImportedSettingsBytes / (1024 * 1024))});
    }
    return std::nullopt;
}

/// The sentence the launch reports for an interrupted import it could not
/// finish or undo because of `detail`.
QString unfinishedAtLaunch(const QString& detail)
{
    return QStringLiteral("An interrupted import could not be finished. %1 Lirva tries again at the next launch.")
        .arg(detail);
}

}  // namespace

QString errorDescription(ImportError error)
{
    switch (error) {
    case ImportError::invalidDirectory:
        return QStringLiteral("Choose the Data folder from your previous Lirva installation. Nothing was imported.");
    case ImportError::alreadyImported:
        return QStringLiteral("The previous installation has already been imported.");
    case ImportError::destinationNotEmpty:
        return QStringLiteral(
            "Import before creating data in this installation. Your current data has not been changed.");
    }
    return {};
}

std::optional<ImportError> Failure::importError() const
{
    if (const auto* error = std::get_if<ImportError>(&m_cause)) {
        return *error;
    }
    return std::nullopt;
}

QString Failure::description() const
{
    return std::visit(
        [](const auto& cause) -> QString {
            using T = std::decay_t<decltype(cause)>;
            if constexpr (std::is_same_v<T, ImportError>) {
                return errorDescription(cause);
            } else if constexpr (std::is_same_v<T, plist::ReadError>) {
                return cause.message;
            } else {
                return cause.description();
            }
        },
        m_cause);
}

const QStringList& importedPreferenceKeys()
{
    static const QStringList keys{
        QStringLiteral("defaultTimerDuration"),
        QStringLiteral("defaultCustomMinutes"),
        QStringLiteral("focusPresetMinutes"),
        QStringLiteral("defaultFocusMinutes"),
        QStringLiteral("appleMusicEnabled"),
        QStringLiteral("youtubeMusicEnabled"),
        QStringLiteral("preferredMediaSource"),
        QStringLiteral("completionNotificationsEnabled"),
        QStringLiteral("animationsEnabled"),
        QStringLiteral("hasDismissedGettingStarted"),
        QStringLiteral("meetingNotes.enabled"),
        QStringLiteral("meetingNotes.hasAcknowledgedConsent"),
        QStringLiteral("meetingNotes.suggestsOnCallStart"),
        QStringLiteral("meetingNotes.autoStopsOnCallEnd"),
        QStringLiteral("meetingNotes.disabledCallAppBundleIDs"),
    };
    return keys;
}

QString defaultSourceFolder()
{
    // A previous installation on this system keeps its data where this one
    // does, in the data folder named by its own identifier.
    const QString previousData = QDir(paths::dataHome()).filePath(QStringLiteral("com.morvinctal.Belvantor"));
    if (QFileInfo(previousData).isDir()) {
        return previousData;
    }
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir) {
        return QFile::decodeName(user->pw_dir);
    }
    return QDir::homePath();
}

FolderChoiceRequest folderChoiceRequest()
{
    return FolderChoiceRequest{
        QStringLiteral("Import previous Lirva installation"),
        QStringLiteral("Choose the Data folder from your previous installation. Lirva copies local data and settings "
                       "without changing the original."),
        QStringLiteral("Import"),
        defaultSourceFolder(),
    };
}

QString destinationMeetingsFolder()
{
    return QDir(paths::applicationSupportDirectory()).filePath(QStringLiteral("Meetings"));
}

QString summaryText(const Counts& counts)
{
    return QStringLiteral("Imported %1 Inbox items, %2 Focus sessions, and %3 meetings. The previous installation is "
                          "unchanged.")
        .arg(counts.inboxItems)
        .arg(counts.focusSessions)
        .arg(counts.meetings);
}

Counts PreparedImport::counts() const
{
    return Counts{static_cast<qint64>(inboxItems.size()), static_cast<qint64>(focusSessions.size()),
                  static_cast<qint64>(meetings.size())};
}

std::optional<Failure> checkDestination(ModelContext& modelContext, const DefaultsStore& defaults)
{
    if (defaults.boolean(QString::fromLatin1(markerKey))) {
        return Failure(ImportError::alreadyImported);
    }
    auto occupied = holdsRecords(modelContext);
    if (!occupied) {
        return occupied.error();
    }
    if (*occupied) {
        return Failure(ImportError::destinationNotEmpty);
    }
    return std::nullopt;
}

tl::expected<PreparedImport, Failure> prepareImport(const QString& sourceFolder,
                                                    const QString& destinationMeetingsFolder,
                                                    const QVariantMap& currentSettings, const ImportProgress& progress,
                                                    const ImportInterruption& interruption,
                                                    const std::atomic<bool>* cancelled)
{
    const QDir source(QDir::cleanPath(sourceFolder));
    const QString supportFolder = source.filePath(previousSupportFolder);
    const QString storePath = QDir(supportFolder).filePath(previousStoreName);
    const QString preferencesPath = source.filePath(previousPreferences);
    const QString previousMeetings = QDir(supportFolder).filePath(QStringLiteral("Meetings"));

    struct stat status {};
    if (QFileInfo(source.path()).fileName() != QLatin1String("Data")
        || ::stat(encoded(storePath).constData(), &status) != 0) {
        return tl::unexpected(Failure(ImportError::invalidDirectory));
    }

    auto settings = readPreviousSettings(preferencesPath);
    if (!settings) {
        return tl::unexpected(settings.error());
    }
    PreparedImport prepared;
    for (const QString& key : importedPreferenceKeys()) {
        const auto found = settings->constFind(key);
        if (found != settings->constEnd()) {
            prepared.settings.insert(key, *found);
        }
    }
    // Settings that could not be written are refused before anything is
    // copied.
    if (auto tooLarge = checkSettingsFit(currentSettings, prepared.settings)) {
        return tl::unexpected(*tooLarge);
    }

    // From here on files are written, all of them into the staging folder:
    // the current store and settings stay as they are until the import is
    // committed, and whatever ends the import here, a failure, a cancel or a
    // crash, leaves nothing but the staging folder, which goes with it or at
    // the next launch. The previous store is read from a copy there.
    const QString staging = stagingFolderIn(destinationMeetingsFolder);
    // The store was empty when the import began: whatever is there was never
    // saved.
    if (auto problem = removeStaging(staging)) {
        return tl::unexpected(Failure(FileError{*problem}));
    }
    const bool destinationExisted = QFileInfo::exists(destinationMeetingsFolder);
    const auto unstage = [&](Failure failure) -> tl::expected<PreparedImport, Failure> {
        // What cannot be removed now is removed at the next launch or import.
        removeStaging(staging);
        if (!destinationExisted) {
            ::rmdir(encoded(destinationMeetingsFolder).constData());  // only while empty
        }
        return tl::unexpected(std::move(failure));
    };
    CopyProgress copied(bytesToCopy(storePath, previousMeetings), progress, cancelled);
    const QString copyFolder = QDir(staging).filePath(QStringLiteral("previous-store"));
    if (auto problem = paths::makePrivateFolders(copyFolder)) {
        return unstage(Failure(FileError{*problem}));
    }
    auto copiedStore = copyPreviousStore(storePath, copyFolder, copied);
    if (!copiedStore) {
        return unstage(copiedStore.error());
    }
    // The store's errors name the files it opened; the user chose the
    // originals, and the copies are gone once this returns.
    const auto naming = [&](Failure failure) {
        return namingOriginals(std::move(failure), copyFolder, supportFolder);
    };
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = *copiedStore;
        configuration.readOnly = true;
        auto opened = ObjectStore::open(std::move(configuration));
        if (!opened) {
            return unstage(naming(Failure(opened.error())));
        }
        // Open until the records are copied: a long text is read whole then.
        std::unique_ptr<ObjectStore> previousStore = std::move(*opened);
        auto records = readPreviousRecords(previousStore->mainContext());
        if (!records) {
            return unstage(naming(records.error()));
        }
        for (const auto& item : records->inboxItems) {
            prepared.inboxItems.push_back(copyOf(*item));
        }
        for (const auto& session : records->focusSessions) {
            prepared.focusSessions.push_back(copyOf(*session));
        }
        for (const auto& meeting : records->meetings) {
            prepared.meetings.push_back(copyOf(*meeting));
        }
    }
    // The copies hold every value: the previous store has closed.

    AudioCopy audio(previousMeetings, staging);
    for (const auto& meeting : prepared.meetings) {
        if (auto failure = audio.copy(meeting->id, copied)) {
            return unstage(std::move(*failure));
        }
        if (interrupted(interruption, ImportStep::meetingFolderCopied)) {
            return tl::unexpected(interruptedFailure());
        }
    }
    if (copied.isCancelled()) {
        return unstage(cancelledFailure());
    }
    copied.finish();
    return prepared;
}

tl::expected<Counts, Failure> commitImport(PreparedImport prepared, ModelContext& modelContext,
                                           DefaultsStore& defaults, const QString& destinationMeetingsFolder,
                                           const ImportInterruption& interruption)
{
    const QString staging = stagingFolderIn(destinationMeetingsFolder);
    const auto unstage = [&](Failure failure) -> tl::expected<Counts, Failure> {
        removeStaging(staging);
        return tl::unexpected(std::move(failure));
    };
    // Everything is checked again, as it is now: the store and the settings
    // may have changed while the files were copied.
    if (auto refused = checkDestination(modelContext, defaults)) {
        return unstage(std::move(*refused));
    }
    if (auto tooLarge = checkSettingsFit(defaults.dictionaryRepresentation(), prepared.settings)) {
        return unstage(std::move(*tooLarge));
    }
    {
        const FileDescriptor folder = openStaging(staging);
        if (!folder.isOpen()) {
            return unstage(fileError(QStringLiteral("The folder %1 could not be read: %2."), staging, errno));
        }
    }
    const QByteArray stagedSettings = plist::serializeBinary(prepared.settings);
    if (stagedSettings.isEmpty()) {
        return unstage(Failure(FileError{QStringLiteral("The previous settings could not be copied.")}));
    }

    // From here to the save nothing else runs: a store that holds records
    // once the settings are staged has them from this save.
    const auto undo = [&](Failure failure) {
        modelContext.rollback();
        return unstage(std::move(failure));
    };
    for (const auto& item : prepared.inboxItems) {
        modelContext.insert(item);
    }
    for (const auto& session : prepared.focusSessions) {
        modelContext.insert(session);
    }
    for (const auto& meeting : prepared.meetings) {
        modelContext.insert(meeting);
    }
    if (auto problem = writeFileAtomically(stagedSettingsIn(staging), stagedSettings)) {
        return undo(Failure(FileError{*problem}));
    }
    if (interrupted(interruption, ImportStep::settingsStaged)) {
        return tl::unexpected(interruptedFailure());
    }
    if (auto saved = modelContext.save(); !saved) {
        return undo(Failure(saved.error()));
    }
    if (interrupted(interruption, ImportStep::recordsSaved)) {
        return tl::unexpected(interruptedFailure());
    }
    bool stopped = false;
    const ImportInterruption stopping = [&](ImportStep step) { return stopped = interrupted(interruption, step); };
    if (auto failure = finishStaged(destinationMeetingsFolder, defaults, stopping, prepared.settings)) {
        if (stopped) {
            return tl::unexpected(std::move(*failure));
        }
        // The records are in; what is left is finished at the next launch.
        return tl::unexpected(Failure(FileError{
            QStringLiteral("The records were imported, but the import could not be finished. %1 Lirva finishes it "
                           "at the next launch.")
                .arg(failure->description())}));
    }
    return prepared.counts();
}

tl::expected<Counts, Failure> importInstallation(const QString& sourceFolder, ModelContext& modelContext,
                                                 DefaultsStore& defaults, const QString& destinationMeetingsFolder,
                                                 const ImportInterruption& interruption)
{
    if (auto refused = checkDestination(modelContext, defaults)) {
        return tl::unexpected(std::move(*refused));
    }
    auto prepared = prepareImport(sourceFolder, destinationMeetingsFolder, defaults.dictionaryRepresentation(), {},
                                  interruption);
    if (!prepared) {
        return tl::unexpected(prepared.error());
    }
    return commitImport(std::move(*prepared), modelContext, defaults, destinationMeetingsFolder, interruption);
}

bool hasInterruptedImport(const QString& destinationMeetingsFolder)
{
    // Anything at the staging folder's name, a folder or not; and one that
    // is there but cannot be looked at.
    struct stat status {};
    if (::lstat(encoded(stagingFolderIn(destinationMeetingsFolder)).constData(), &status) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

std::optional<QString> finishInterruptedImport(ModelContext& modelContext, DefaultsStore& defaults,
                                               const QString& destinationMeetingsFolder)
{
    const QString staging = stagingFolderIn(destinationMeetingsFolder);
    if (!hasInterruptedImport(destinationMeetingsFolder)) {
        return std::nullopt;
    }
    // What stands at the staging folder's name.
    enum class Staged {
        settings,         ///< a folder with the settings the import staged before its save
        noSettings,       ///< a folder without them: the import stopped before its save
        foreignSettings,  ///< a folder with something else where the settings go
        foreignFolder,    ///< no folder an import made (a link, a file, a pipe)
    };
    Staged staged = Staged::noSettings;
    {
        const FileDescriptor folder = openStaging(staging);
        if (!folder.isOpen()) {
            const int error = errno;
            if (error != ELOOP && error != ENOTDIR) {
                return unfinishedAtLaunch(
                    fileError(QStringLiteral("The folder %1 could not be read: %2."), staging, error).description());
            }
            staged = Staged::foreignFolder;
        } else {
            struct stat status {};
            if (::fstatat(folder.get(), stagedSettingsName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                staged = S_ISREG(status.st_mode) ? Staged::settings : Staged::foreignSettings;
            } else if (errno != ENOENT) {
                return unfinishedAtLaunch(
                    fileError(QStringLiteral("The file %1 could not be read: %2."), stagedSettingsIn(staging), errno)
                        .description());
            }
        }
    }
    // The store was empty when the import began, and from the staging of its
    // settings to its save nothing else ran: once the settings are staged,
    // records in the store come from the import's save.
    auto saved = holdsRecords(modelContext);
    if (!saved) {
        return unfinishedAtLaunch(saved.error().description());
    }
    const bool marked = defaults.boolean(QString::fromLatin1(markerKey));
    if (*saved && (staged == Staged::settings || staged == Staged::foreignSettings)) {
        // Something that is not the file the import wrote holds no settings
        // to trust: the records and the audio are put in place without them.
        const bool withoutSettings = staged == Staged::foreignSettings && !marked;
        if (auto failure = finishStaged(destinationMeetingsFolder, defaults, {},
                                        withoutSettings ? std::optional(QVariantMap()) : std::nullopt)) {
            return unfinishedAtLaunch(failure->description());
        }
        if (withoutSettings) {
            return QStringLiteral("An interrupted import was finished without its settings, because %1 is not a file "
                                  "Lirva wrote. The imported records and meeting audio are in place; your settings "
                                  "were not changed.")
                .arg(stagedSettingsIn(staging));
        }
        return std::nullopt;
    }
    if (auto problem = removeStaging(staging)) {
        return unfinishedAtLaunch(*problem);
    }
    if (*saved && staged == Staged::foreignFolder && !marked) {
        // Whatever the import staged is not there to finish it with. Its
        // records are in, so no import could run again: the marker says the
        // previous installation was imported, and nothing offers it again.
        defaults.set(QString::fromLatin1(markerKey), true);
        return QStringLiteral("An interrupted import could not be finished, because %1 was not the folder Lirva "
                              "made; it was removed. The records already in Lirva were kept; the settings and "
                              "meeting audio of the import were not applied.")
            .arg(staging);
    }
    return std::nullopt;
}

}  // namespace lirva::LegacyInstallation
