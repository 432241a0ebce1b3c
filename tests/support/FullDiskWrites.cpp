/*
 * Puts a layer over SQLite's default VFS so that a test can make one write fail as on a full disk.
 * install() registers the layer as the new default, and the files it opens forward their calls to
 * the real file below; write() alone first checks the shared refusal flag. Connections opened
 * before install() keep the VFS they had, so it has to run first.
 */
#include "FullDiskWrites.hpp"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace lirva::test {
namespace {

// One flag for the whole process: the first write through the layer takes it, whichever file or
// connection that write belongs to.
std::atomic<bool> refusal{false};
sqlite3_vfs* below = nullptr;
sqlite3_vfs layer{};

/// A file of this layer: the file of the layer below lies right after it.
struct LayerFile {
    // Must stay the first member, since SQLite holds the file as a sqlite3_file pointer and the
    // casts here rely on both sharing one address.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<LayerFile*>(file)->real;
}

const sqlite3_io_methods* realMethods(sqlite3_file* file)
{
    return real(file)->pMethods;
}

int close(sqlite3_file* file)
{
    return realMethods(file)->xClose(real(file));
}

int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xRead(real(file), buffer, amount, offset);
}

int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    // What the layer below answers when the disk has no block left.
    if (refusal.exchange(false)) {
        return SQLITE_FULL;
    }
    return realMethods(file)->xWrite(real(file), buffer, amount, offset);
}

int truncate(sqlite3_file* file, sqlite3_int64 size)
{
    return realMethods(file)->xTruncate(real(file), size);
}

int sync(sqlite3_file* file, int flags)
{
    return realMethods(file)->xSync(real(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file)->xFileSize(real(file), size);
}

int lock(sqlite3_file* file, int level)
{
    return realMethods(file)->xLock(real(file), level);
}

int unlock(sqlite3_file* file, int level)
{
    return realMethods(file)->xUnlock(real(file), level);
}

int checkReservedLock(sqlite3_file* file, int* reserved)
{
    return realMethods(file)->xCheckReservedLock(real(file), reserved);
}

int fileControl(sqlite3_file* file, int operation, void* argument)
{
    return realMethods(file)->xFileControl(real(file), operation, argument);
}

int sectorSize(sqlite3_file* file)
{
    return realMethods(file)->xSectorSize(real(file));
}

int deviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file)->xDeviceCharacteristics(real(file));
}

int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped)
{
    return realMethods(file)->xShmMap(real(file), region, size, extend, mapped);
}

int shmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return realMethods(file)->xShmLock(real(file), offset, count, flags);
}

void shmBarrier(sqlite3_file* file)
{
    realMethods(file)->xShmBarrier(real(file));
}

int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realMethods(file)->xShmUnmap(real(file), deleteFlag);
}

int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    return realMethods(file)->xFetch(real(file), offset, amount, pointer);
}

int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    return realMethods(file)->xUnfetch(real(file), offset, pointer);
}

/// The methods of a file whose layer below has methods of `version`.
const sqlite3_io_methods* methodsOfVersion(int version)
{
    // SQLite decides by the version number which methods it may call. Claiming a higher version
    // than the file below has would forward calls to methods that do not exist there.
    static const sqlite3_io_methods versions[] = {
        {1, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
         deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
         deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr},
        {3, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
         deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch},
    };
    // Versions up to 1 take the first table, 2 the second, and 3 or above the third, the highest
    // one forwarded here.
    return &versions[version <= 1 ? 0 : version == 2 ? 1 : 2];
}

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* opened = reinterpret_cast<LayerFile*>(file);
    // The room behind LayerFile exists because install() enlarges szOsFile by the size of the file
    // below.
    opened->real = reinterpret_cast<sqlite3_file*>(opened + 1);
    const int result = below->xOpen(below, name, opened->real, flags, outFlags);
    // A file the layer below did not open has no methods, and is not closed.
    opened->base.pMethods = opened->real->pMethods ? methodsOfVersion(opened->real->pMethods->iVersion) : nullptr;
    return result;
}

}  // namespace

void FullDiskWrites::refuseNextWrite()
{
    // Refusals do not add up: arming twice before a write still fails just one.
    refusal = true;
}

bool FullDiskWrites::isRefusalPending()
{
    // Turns false once a write has taken the refusal, which tells the test that the failure really
    // happened.
    return refusal;
}

bool FullDiskWrites::install()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        // Null asks for the default VFS. It has to be looked up before the registration below,
        // after which the default would be this layer itself and calls would loop.
        below = sqlite3_vfs_find(nullptr);
        if (!below) {
            return;
        }
        // The layer below's own calls, its name and its data, but for the
        // files it opens.
        layer = *below;
        layer.pNext = nullptr;
        layer.zName = "lirva-full-disk-writes";
        // With 8-byte pointers LayerFile takes 16 bytes, so if the layer below asks for 120,
        // SQLite allocates 136 for each file.
        layer.szOsFile = int(sizeof(LayerFile)) + below->szOsFile;
        layer.xOpen = open;
        // The 1 makes this the default VFS, so connections that name none go through it. The
        // outcome is kept, and a failed registration is not tried again.
        installed = sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    });
    return installed;
}

}  // namespace lirva::test
