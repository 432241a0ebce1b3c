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
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

/// Copies everything `source` holds into a new file `name` in the folder
/// `directory`; the file must not exist yet.
std::optional<Failure> copyInto(const FileDescriptor& source, const QString& sourcePath, int directory,
                                const QByteArray& name, const QString& destinationPath)
{
    FileDescriptor destination(
        ::openat(directory, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!destination.isOpen()) {
        return fileError(QStringLiteral("The file %1 could not be created: %2."), destinationPath, errno);
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return readError(sourcePath, errno);
        }
        if (got == 0) {
            return std::nullopt;
        }
        ssize_t written = 0;
        while (written < got) {
            const ssize_t put = ::write(destination.get(), buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fileError(QStringLiteral("The file %1 could not be written: %2."), destinationPath, errno);
            }
            written += put;
        }
    }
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
tl::expected<QString, Failure> copyPreviousStore(const QString& storePath, const QString& folder)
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
        if (auto failure = copyInto(**opened, source, target.get(), encoded(previousStoreName + suffix), copy + suffix)) {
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
    if (folder.isOpen() && ::unlinkat(folder.get(), stagedSettingsName, 0) != 0 && errno != ENOENT) {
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

    std::optional<Failure> copy(const QUuid& id)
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
                                        QDir(newFolder).filePath(QString::fromLatin1(fileName)))) {
                return failure;
            }
        }
        return std::nullopt;
    }

private:
    QString m_previous;
    QString m_staging;
};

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

/// Everything after the records are saved: the staged meeting folders move to
/// their final names, the staged settings and the marker are written, and
/// the staging folder goes. Whatever already has a meeting folder's name (a
/// folder no record names while the store is empty, which may hold the
/// user's files) is set aside beside it, never removed. Each step can be
/// done again, so an interrupted finish is finished by the next one.
std::optional<Failure> finishStaged(const QString& destination, DefaultsStore& defaults,
                                    const ImportInterruption& interruption)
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
            return fileError(QStringLiteral("The folder %1 could not be created: %2."), finalFolder, errno);
        }
        if (interrupted(interruption, ImportStep::meetingFolderMoved)) {
            return interruptedFailure();
        }
    }

    const QString marker = QString::fromLatin1(markerKey);
    if (!defaults.boolean(marker)) {
        auto staged = plist::readFile(stagedSettingsIn(staging));
        if (!staged && staged.error().kind != plist::ReadError::Kind::Missing) {
            return Failure(FileError{QStringLiteral("The settings of the import in %1 could not be read. %2")
                                         .arg(staging, staged.error().message)});
        }
        const QVariantMap settings = staged ? staged->toMap() : QVariantMap();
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
    // launch to write again. The import is complete either way: what cannot
    // be removed now is tried again at the next launch.
    if (!defaults.lastWriteError()) {
        if (auto problem = removeStaging(staging)) {
            std::fprintf(stderr, "Lirva: the import finished, but its staging folder is left: %s\n",
                         qPrintable(*problem));
        }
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
    const QString previousData = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                     .filePath(QStringLiteral("com.morvinctal.Belvantor"));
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

tl::expected<std::optional<Counts>, Failure> chooseAndImport(FolderChoosing& chooser, ModelContext& modelContext,
                                                              DefaultsStore& defaults)
{
    const std::optional<QString> chosen = chooser.chooseFolder(folderChoiceRequest());
    if (!chosen || chosen->isEmpty()) {
        return std::optional<Counts>();
    }
    auto counts = importInstallation(*chosen, modelContext, defaults, destinationMeetingsFolder());
    if (!counts) {
        return tl::unexpected(counts.error());
    }
    return std::optional<Counts>(*counts);
}

tl::expected<Counts, Failure> importInstallation(const QString& sourceFolder, ModelContext& modelContext,
                                                 DefaultsStore& defaults, const QString& destinationMeetingsFolder,
                                                 const ImportInterruption& interruption)
{
    const QString marker = QString::fromLatin1(markerKey);
    if (defaults.boolean(marker)) {
        return tl::unexpected(Failure(ImportError::alreadyImported));
    }
    auto occupied = holdsRecords(modelContext);
    if (!occupied) {
        return tl::unexpected(occupied.error());
    }
    if (*occupied) {
        return tl::unexpected(Failure(ImportError::destinationNotEmpty));
    }

    const QDir source(QDir::cleanPath(sourceFolder));
    const QString supportFolder = source.filePath(previousSupportFolder);
    const QString storePath = QDir(supportFolder).filePath(previousStoreName);
    const QString preferencesPath = source.filePath(previousPreferences);

    struct stat status {};
    if (QFileInfo(source.path()).fileName() != QLatin1String("Data")
        || ::stat(encoded(storePath).constData(), &status) != 0) {
        return tl::unexpected(Failure(ImportError::invalidDirectory));
    }

    auto settings = readPreviousSettings(preferencesPath);
    if (!settings) {
        return tl::unexpected(settings.error());
    }

    // From here on the current installation changes. Everything but the
    // records is staged until they are saved; a failure undoes it, and a
    // crash is finished or undone at the next launch. The previous store is
    // read from a copy in the staging folder, so that whatever ends the
    // import, the copy goes with the staging folder.
    const QString staging = stagingFolderIn(destinationMeetingsFolder);
    // The store is empty: whatever is there was never saved.
    if (auto problem = removeStaging(staging)) {
        return tl::unexpected(Failure(FileError{*problem}));
    }
    const bool destinationExisted = QFileInfo::exists(destinationMeetingsFolder);
    const auto unstage = [&](Failure failure) -> tl::expected<Counts, Failure> {
        // What cannot be removed now is removed at the next launch or import.
        removeStaging(staging);
        if (!destinationExisted) {
            ::rmdir(encoded(destinationMeetingsFolder).constData());  // only while empty
        }
        return tl::unexpected(std::move(failure));
    };
    const QString copyFolder = QDir(staging).filePath(QStringLiteral("previous-store"));
    if (auto problem = paths::makePrivateFolders(copyFolder)) {
        return unstage(Failure(FileError{*problem}));
    }
    auto copiedStore = copyPreviousStore(storePath, copyFolder);
    if (!copiedStore) {
        return unstage(copiedStore.error());
    }
    // The store's errors name the files it opened; the user chose the
    // originals, and the copies are gone once this returns.
    const auto naming = [&](Failure failure) {
        return namingOriginals(std::move(failure), copyFolder, supportFolder);
    };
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

    AudioCopy audio(QDir(supportFolder).filePath(QStringLiteral("Meetings")), staging);
    auto undo = [&](Failure failure) -> tl::expected<Counts, Failure> {
        modelContext.rollback();
        return unstage(std::move(failure));
    };
    for (const auto& item : records->inboxItems) {
        modelContext.insert(copyOf(*item));
    }
    for (const auto& session : records->focusSessions) {
        modelContext.insert(copyOf(*session));
    }
    for (const auto& meeting : records->meetings) {
        modelContext.insert(copyOf(*meeting));
        if (auto failure = audio.copy(meeting->id)) {
            return undo(std::move(*failure));
        }
        if (interrupted(interruption, ImportStep::meetingFolderCopied)) {
            return tl::unexpected(interruptedFailure());
        }
    }

    // Every record is copied whole: the previous store can close.
    previousStore.reset();

    QVariantMap copiedSettings;
    for (const QString& key : importedPreferenceKeys()) {
        const auto found = settings->constFind(key);
        if (found != settings->constEnd()) {
            copiedSettings.insert(key, *found);
        }
    }
    const QByteArray stagedSettings = plist::serializeBinary(copiedSettings);
    if (stagedSettings.isEmpty()) {
        return undo(Failure(FileError{QStringLiteral("The previous settings could not be copied.")}));
    }
    if (auto problem = paths::makePrivateFolders(staging)) {
        return undo(Failure(FileError{*problem}));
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
    if (auto failure = finishStaged(destinationMeetingsFolder, defaults, interruption)) {
        // The records are in; what is left is finished at the next launch.
        return tl::unexpected(std::move(*failure));
    }

    const Counts counts{static_cast<qint64>(records->inboxItems.size()), static_cast<qint64>(records->focusSessions.size()),
                        static_cast<qint64>(records->meetings.size())};
    return counts;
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
    bool settingsStaged = false;
    {
        const FileDescriptor folder = openStaging(staging);
        if (!folder.isOpen()) {
            const int error = errno;
            if (error != ELOOP && error != ENOTDIR) {
                return fileError(QStringLiteral("The folder %1 could not be read: %2."), staging, error).description();
            }
            // No folder an import made (a link, a file, a pipe): it goes as
            // itself below.
        } else {
            struct stat status {};
            if (::fstatat(folder.get(), stagedSettingsName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                settingsStaged = S_ISREG(status.st_mode);
            } else if (errno != ENOENT) {
                return fileError(QStringLiteral("The file %1 could not be read: %2."), stagedSettingsIn(staging), errno)
                    .description();
            }
        }
    }
    // The store was empty when the import began and nothing else wrote to it
    // before this: records in it now come from the import's save.
    auto saved = holdsRecords(modelContext);
    if (!saved) {
        return saved.error().description();
    }
    if (*saved && settingsStaged) {
        if (auto failure = finishStaged(destinationMeetingsFolder, defaults, {})) {
            return failure->description();
        }
        return std::nullopt;
    }
    return removeStaging(staging);
}

}  // namespace lirva::LegacyInstallation
