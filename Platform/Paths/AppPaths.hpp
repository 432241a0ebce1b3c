#pragma once

#include <QString>

#include <optional>

namespace lirva::paths {

/// The application's identifier; names its data folder and settings file.
inline constexpr const char* bundleIdentifier = "com.morvinctal.lirva";

/// `$XDG_DATA_HOME` (by default `~/.local/share`): holds the application
/// support folder.
QString dataHome();

/// `$XDG_CONFIG_HOME` (by default `~/.config`): holds the settings file.
QString configHome();

/// `$XDG_DATA_HOME/com.morvinctal.lirva`: where the object store and meeting audio live.
QString applicationSupportDirectory();

/// `$XDG_CONFIG_HOME/com.morvinctal.lirva.plist`: the settings file.
QString preferencesFile();

/// `$XDG_RUNTIME_DIR` when the session names one (an absolute path); none
/// when it is unset, empty or relative.
std::optional<QString> runtimeDirectory();

/// The object store file inside the application support folder.
QString defaultStoreFile();

/// Creates each missing folder of `path` for its owner only (mode 0700).
/// Returns why it failed, or none.
std::optional<QString> makePrivateFolders(const QString& path);

}  // namespace lirva::paths
