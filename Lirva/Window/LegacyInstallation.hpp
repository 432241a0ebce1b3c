#pragma once

#include "Defaults/PropertyList.hpp"
#include "ObjectStore/ObjectStoreError.hpp"
#include "Window/FolderChoosing.hpp"

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>
#include <variant>

namespace lirva {

class DefaultsStore;
class ModelContext;

/// The one-time import of a previous installation (the earlier bundle
/// identifier's "Data" folder): every inbox item, focus session and meeting
/// of its object store, each meeting's audio files, and fifteen settings.
///
/// The previous installation is only read: its store is copied to a private
/// temporary folder and opened read-only there, its audio files are copied,
/// its preferences file is only parsed. Records arrive all together or not
/// at all; settings and the import marker are written only after the records
/// are saved. Everything runs synchronously on the main thread.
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

/// Asks for the previous "Data" folder and imports it into `modelContext`
/// and `defaults`, with its audio going to `destinationMeetingsFolder()`.
/// None when the user cancelled.
tl::expected<std::optional<Counts>, Failure> chooseAndImport(FolderChoosing& chooser, ModelContext& modelContext,
                                                              DefaultsStore& defaults);

/// The import proper, from the chosen `sourceFolder`: checks, reads, copies,
/// saves; then the settings and the marker. A failure once records were
/// inserted rolls `modelContext` back and removes the meeting folders this
/// import made before it is reported.
tl::expected<Counts, Failure> importInstallation(const QString& sourceFolder, ModelContext& modelContext,
                                                 DefaultsStore& defaults, const QString& destinationMeetingsFolder);

}  // namespace LegacyInstallation

}  // namespace lirva
