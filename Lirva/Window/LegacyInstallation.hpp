#pragma once

#include "Defaults/PropertyList.hpp"
#include "ObjectStore/ObjectStoreError.hpp"
#include "Window/FolderChoosing.hpp"

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace lirva {

class DefaultsStore;
class FocusSession;
class InboxItem;
class Meeting;
class ModelContext;

/// The one-time import of a previous installation (the earlier bundle
/// identifier's "Data" folder): every inbox item, focus session and meeting
/// of its object store, each meeting's audio files, and fifteen settings.
///
/// The previous installation is only read: its store is copied into a
/// private staging folder inside "Meetings" and opened read-only there, its
/// audio files are copied, its preferences file is only parsed. Records
/// arrive all together or not at all, across a crash too: the meeting folders
/// and the settings to copy wait in the staging folder until the records are
/// saved, then the folders move to their names and the settings and the
/// import marker are written; the staging folder goes last, or at the next
/// launch. The reading and copying (`prepareImport`) touch neither the
/// store nor the settings and may run on a worker thread; the rest
/// (`commitImport`) runs on the main thread.
namespace LegacyInstallation {

/// The import's own refusals.
enum class ImportError {
    invalidDirectory,
    alreadyImported,
    destinationNotEmpty,
};

/// The sentence the user sees for `error`.
QString errorDescription(ImportError error);

/// A failure of the file system while reading the previous installation or
/// copying its audio.
struct FileError {
    QString message;

    QString description() const { return message; }
};

/// Why an import stopped: one of its own refusals, or the error of the store,
/// the property-list reader or the file system, unchanged.
class Failure {
public:
    using Cause = std::variant<ImportError, ObjectStoreError, plist::ReadError, FileError>;

    Failure(Cause cause)  // NOLINT(google-explicit-constructor): errors convert as they are reported
        : m_cause(std::move(cause))
    {
    }

    const Cause& cause() const { return m_cause; }
    /// The refusal, when the import refused on its own account.
    std::optional<ImportError> importError() const;
    /// A plain sentence for the user.
    QString description() const;

private:
    Cause m_cause;
};

/// How many records the previous store held, and so how many were copied.
struct Counts {
    qint64 inboxItems = 0;
    qint64 focusSessions = 0;
    qint64 meetings = 0;

    bool operator==(const Counts&) const = default;
};

/// The Boolean setting that records a finished import.
inline constexpr const char* markerKey = "lirva.previousInstallationImported";

/// The largest settings file an import may leave: a mebibyte under what the
/// settings reader takes (plist::maximumFileBytes). Lirva's own settings,
/// which the reload after an import writes and every later change rewrites,
/// take a few kilobytes: they always fit beside what was imported.
inline constexpr qint64 maximumImportedSettingsBytes = plist::maximumFileBytes - 1024 * 1024;

/// The settings copied from the previous installation, in the order they are
/// written.
const QStringList& importedPreferenceKeys();

/// Where the folder panel opens: the previous installation's data folder
/// ("com.morvinctal.Belvantor" in `$XDG_DATA_HOME`) when there is one, else
/// the user's home folder.
QString defaultSourceFolder();

/// The folder panel's texts and start folder.
FolderChoiceRequest folderChoiceRequest();

/// Where imported meeting audio goes: "Meetings" in the application support
/// folder.
QString destinationMeetingsFolder();

/// "Imported 3 Inbox items, 1 Focus sessions, and 0 meetings. The previous
/// installation is unchanged."
QString summaryText(const Counts& counts);

/// The points of an import after which it has changed something lasting, in
/// the order they are passed.
enum class ImportStep {
    meetingFolderCopied,  ///< one meeting's audio, into the staging folder
    settingsStaged,       ///< the settings to copy, into the staging folder
    recordsSaved,
    meetingFolderMoved,   ///< one staged meeting folder, to its final name
    settingsWritten,
    markerWritten,
};

/// Lets a test stop an import after `step` as a crash would, leaving
/// everything as it is then: returns true to stop. Empty in normal use.
using ImportInterruption = std::function<bool(ImportStep step)>;

/// What the long part of an import has read and copied, ready to commit:
/// copies of the previous records, not yet in any store, and the settings
/// to copy. The meeting audio waits in the staging folder.
struct PreparedImport {
    std::vector<std::shared_ptr<InboxItem>> inboxItems;
    std::vector<std::shared_ptr<FocusSession>> focusSessions;
    std::vector<std::shared_ptr<Meeting>> meetings;
    QVariantMap settings;

    Counts counts() const;
};

/// How far the copying of an import has got, in whole percents that never
/// go back; 100 once everything is copied. Called on the copying thread.
using ImportProgress = std::function<void(int percent)>;

/// The refusals that come before anything is read: the marker, then any
/// record in `modelContext`.
std::optional<Failure> checkDestination(ModelContext& modelContext, const DefaultsStore& defaults);

/// The long part of an import, on any thread: checks the chosen
/// `sourceFolder`, reads the previous settings (refused when, merged into
/// `currentSettings` with the marker, they would make a settings file larger
/// than maximumImportedSettingsBytes), and copies the previous store and the meeting
/// audio into the staging folder of `destinationMeetingsFolder`, reading
/// the records from that copy. Nothing else is written. A failure, and a
/// cancel through `cancelled`, remove what was staged.
tl::expected<PreparedImport, Failure> prepareImport(const QString& sourceFolder,
                                                    const QString& destinationMeetingsFolder,
                                                    const QVariantMap& currentSettings,
                                                    const ImportProgress& progress = {},
                                                    const ImportInterruption& interruption = {},
                                                    const std::atomic<bool>* cancelled = nullptr);

/// The rest of an import, on the main thread, without waiting on anything:
/// checks again that nothing has been imported or created meanwhile and that
/// the settings still fit, then inserts the records, stages the settings,
/// saves, moves the meeting folders into place and writes the settings and
/// the marker. A refusal or a failure before the save removes what was
/// staged and leaves the store and the settings as they were.
tl::expected<Counts, Failure> commitImport(PreparedImport prepared, ModelContext& modelContext,
                                           DefaultsStore& defaults, const QString& destinationMeetingsFolder,
                                           const ImportInterruption& interruption = {});

/// The import proper, from the chosen `sourceFolder`: checks, reads, copies,
/// saves; then the meeting folders move into place and the settings and the
/// marker are written. A failure before the save rolls `modelContext` back
/// and removes what was staged before it is reported. A folder in
/// `destinationMeetingsFolder` named after an imported meeting, which no
/// record can name while the store is empty, is set aside beside it as
/// "<name>.kept-<time>", never removed: it may hold the user's own files.
/// Nothing in the staging folder or in its place is ever followed through a
/// symbolic link. `checkDestination`, `prepareImport` and `commitImport` in
/// turn, on the calling thread.
tl::expected<Counts, Failure> importInstallation(const QString& sourceFolder, ModelContext& modelContext,
                                                 DefaultsStore& defaults, const QString& destinationMeetingsFolder,
                                                 const ImportInterruption& interruption = {});

/// Whether an import was cut short: something is at its staging folder's
/// name (or something there cannot be looked at).
bool hasInterruptedImport(const QString& destinationMeetingsFolder);

/// At launch, before anything reads the store or the settings: an import cut
/// short by a crash or a kill is finished when its records were saved (the
/// meeting folders move into place, the settings and the marker are
/// written), and otherwise its staged folders are removed, so a next import
/// can run; a link, a file or a pipe in the staging folder's place is
/// removed as itself. Staged settings that are not the file the import wrote
/// are not trusted: records already saved are kept and the import finished
/// without them. Whenever the saved records are kept, the marker is set:
/// with them in, no import could run again. Does nothing when no import was cut short. Returns a
/// sentence for the user when something could not be done (a staging folder
/// that cannot be read is left as it is, for the next launch) or was done
/// only in part.
std::optional<QString> finishInterruptedImport(ModelContext& modelContext, DefaultsStore& defaults,
                                               const QString& destinationMeetingsFolder);

}  // namespace LegacyInstallation

}  // namespace lirva
