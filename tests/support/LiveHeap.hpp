#pragma once

// The heap a test process holds, for tests that follow memory over repeated
// work. Under AddressSanitizer the allocator's own count, which sees every
// allocation; otherwise glibc's.

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace lirva::test {

/// The bytes the process has allocated and not freed.
inline double liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd);
#endif
}

}  // namespace lirva::test
