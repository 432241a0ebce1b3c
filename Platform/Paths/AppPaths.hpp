#pragma once

#include <QString>

namespace lirva::paths {

/// The application's identifier; names its data folder and settings file.
inline constexpr const char* bundleIdentifier = "com.morvinctal.lirva";

/// `$XDG_DATA_HOME/com.morvinctal.lirva`: where the object store and meeting audio live.
QString applicationSupportDirectory();

/// `$XDG_CONFIG_HOME/com.morvinctal.lirva.plist`: the settings file.
QString preferencesFile();

/// `$XDG_RUNTIME_DIR` when set, else the temporary folder; holds the instance lock.
QString runtimeDirectory();

/// The object store file inside the application support folder.
QString defaultStoreFile();

}  // namespace lirva::paths
