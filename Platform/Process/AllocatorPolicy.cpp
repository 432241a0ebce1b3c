/*
 * Sets three limits of glibc's malloc once per process; threads calling at the same time wait
 * until they are set.
 */
#include "Process/AllocatorPolicy.hpp"

#include <malloc.h>

#include <mutex>

namespace lirva {

void applyAllocatorPolicy()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, allocatorArenaCount);
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        mallopt(M_TRIM_THRESHOLD, 2 << 20);
    });
}

}  // namespace lirva
