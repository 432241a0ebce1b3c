#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lirva {

/// The local path a player's artwork address names: only a "file://" URL
/// with an absolute path and no host other than "localhost"; none for any
/// other address (web addresses included: the player's own files only).
std::optional<QString> mprisArtworkFilePath(const QString& url);

/// Reads the artwork file at `path`. The path comes from another program, so
/// no symbolic link on it is followed, neither the file nor any folder on the
/// way (a link could lead anywhere Lirva may read), and no "." or ".." step is
/// taken. It must name a regular file (not a folder, device or FIFO) of 1 to
/// `limit` bytes; anything else gives none. Opening never waits (a FIFO that
/// appears in place of the file is refused, not waited on), and the file is
/// read from the opened descriptor, so a file swapped after the checks is not
/// read. Blocks for the read: run it off the main thread.
std::optional<QByteArray> readMprisArtworkFile(const QString& path, qint64 limit);

}  // namespace lirva
