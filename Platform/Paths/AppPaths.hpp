#pragma once

#include <QString>

#include <optional>

namespace lirva::paths {

/// The application's identifier; names its data folder and settings file.
inline constexpr const char* bundleIdentifier = "com.morvinctal.lirva";

/// The folder that the XDG base-directory variable `name` (`XDG_DATA_HOME`,
/// `XDG_CONFIG_HOME`, `XDG_CACHE_HOME`, `XDG_STATE_HOME`, `XDG_RUNTIME_DIR`)
/// names: none when it is unset, empty or relative. The base-directory rules
/// have a relative value ignored as if it were unset, so that no folder
/// depends on where Lirva happened to be started; every reader of these
/// variables goes through here.
std::optional<QString> baseDirectoryVariable(const char* name);

/// Takes out of this process's environment each XDG base-directory variable
/// that `baseDirectoryVariable` ignores, and the relative entries of the
/// search lists (`XDG_DATA_DIRS`, `XDG_CONFIG_DIRS`), so that the libraries
/// Lirva uses and the programs it starts follow the same rule. Meant for the
/// program's first lines, before any other thread runs.
void dropRelativeBaseDirectories();

/// `$XDG_DATA_HOME` (by default `~/.local/share`): holds the application
/// support folder.
QString dataHome();

/// `$XDG_CONFIG_HOME` (by default `~/.config`): holds the settings file.
QString configHome();

/// `$XDG_DATA_HOME/com.morvinctal.lirva`: where the object store and meeting audio live.
QString applicationSupportDirectory();

/// `$XDG_CONFIG_HOME/com.morvinctal.lirva.plist`: the settings file.
QString preferencesFile();

/// `$XDG_RUNTIME_DIR` when the session names one (a full path); none when it
/// is unset, empty or relative.
std::optional<QString> runtimeDirectory();

/// The object store file inside the application support folder.
QString defaultStoreFile();

/// Where the full path `path` leads: every link along it followed, also a
/// link whose target does not exist yet, and `.` and `..` taken as the file
/// system takes them. The part past the last existing folder is kept as
/// written, so two paths that reach one folder through different links give
/// the same answer before and after that folder is made. A path that is not
/// full, or whose links go round in a loop, is returned cleaned.
QString resolvedPath(const QString& path);

/// Creates each missing folder of `path` for its owner only (mode 0700).
/// Returns why it failed, or none; `errorCode`, when given, is set to the
/// failure's error number (0 when a file stands where a folder should be).
/// A link along the path must lead to a folder that exists: one whose
/// target is not made yet stands where a folder should be.
std::optional<QString> makePrivateFolders(const QString& path, int* errorCode = nullptr);

/// As makePrivateFolders, but where the path really leads (see
/// resolvedPath): a link whose target is not made yet has its target made.
/// A link that leads back to itself or round a loop of links is refused
/// with ELOOP. For folders a link may name on purpose, such as the data
/// folder; never for one that must not lead outside its parent.
std::optional<QString> makePrivateFoldersWhereLinksLead(const QString& path, int* errorCode = nullptr);

/// Whether a file or folder could not be made for want of room: no free
/// block or inode on its disk, or the user's quota used up.
bool isWantOfRoom(int errorCode);

}  // namespace lirva::paths
