#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace lirva {

/// The steps of replacing a file whole, in the order they run.
enum class FileWriteStep {
    create,      ///< the temporary file beside the target
    write,       ///< each block of bytes handed to it
    flush,       ///< the buffered bytes handed to the system
    sync,        ///< the file's bytes on the disk
    close,
    rename,      ///< the temporary file over the target
    syncFolder,  ///< the folder's new entry on the disk
};

/// Lets a caller make a step fail as a full or failing disk would: returns an
/// errno value for `step`, or 0 to let the step run. Empty in normal use.
using FileWriteFaults = std::function<int(FileWriteStep step)>;

/// Replaces the file at `path` with `bytes`, whole or not at all: the bytes
/// go to a new temporary file in the same folder, every write, the flush, the
/// fsync and the close are checked, the temporary file is renamed over `path`
/// and the folder is synced. The new file is readable by its owner only.
///
/// Until the rename, a failure leaves `path` as it was and removes the
/// temporary file. Returns none on success, else a sentence saying which step
/// failed and why (a failure to sync the folder comes after the file was
/// replaced); `failedError`, when given, then receives the step's errno
/// value (ENOSPC for a full disk, say).
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                           const FileWriteFaults& faults = {}, int* failedError = nullptr);

/// Removes the temporary files that a write of `path` leaves beside it when
/// the process is killed before the rename (".<name>.XXXXXX", six letters or
/// digits, in the same folder). Only regular files of exactly that form go:
/// a link, a folder or another name is left alone. Call it only where no
/// other process can be writing `path` (once the single-instance lock is
/// held), or it would take a live write's file. Returns how many were removed.
int removeLeftoverTemporaryFiles(const QString& path);

}  // namespace lirva
