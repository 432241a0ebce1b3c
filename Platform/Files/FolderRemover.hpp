#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace lirva {

/// Removes whatever is at `path`, and when it is a folder everything in it,
/// without ever following a symbolic link: a link, at the top or anywhere
/// inside, is removed as a link and what it points to is left alone. A file,
/// a pipe or a socket at `path` is removed too.
///
/// The folder is walked by descriptor (each level opened relative to the
/// one above it, with O_NOFOLLOW), so an entry swapped for a link while the
/// walk runs is not followed either. Folders nested more than
/// `maximumFolderRemovalDepth` levels below `path` are left in place and
/// reported.
///
/// Returns none when nothing is left at `path` (nothing being there at all
/// included), else a sentence naming what could not be removed and why;
/// what could be removed before it is gone.
std::optional<QString> removeFolder(const QString& path);

/// The names in the open folder `folder`, "." and ".." left out; none, with
/// `error` set to the errno, when it cannot be read. `folder` stays open.
std::optional<std::vector<QByteArray>> folderEntryNames(int folder, int& error);

/// How many folders deep `removeFolder` goes: one descriptor stays open per
/// level.
inline constexpr int maximumFolderRemovalDepth = 256;

}  // namespace lirva
