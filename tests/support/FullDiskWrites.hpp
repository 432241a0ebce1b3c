#pragma once

namespace lirva::test {

/// SQLite's default file layer, wrapped so that a test can make one write to
/// a store's files fail as a full disk makes it fail (SQLITE_FULL): the save
/// that makes it then fails for want of room, as it would on a disk without
/// a free block, with no small disk to mount and fill. Everything else goes
/// through to the layer below unchanged.
///
/// The layer is SQLite's default from the start of every program that
/// includes this header (a connection keeps the layer it was opened with, so
/// it must be in place before the first store opens).
class FullDiskWrites {
public:
    /// Makes the next write to any SQLite file fail as on a full disk; the
    /// writes after it work again.
    static void refuseNextWrite();
    /// The refused write is still to come.
    static bool isRefusalPending();

    /// Makes the layer SQLite's default; once, whatever the calls.
    static bool install();
};

inline const bool fullDiskWritesInstalled = FullDiskWrites::install();

}  // namespace lirva::test
