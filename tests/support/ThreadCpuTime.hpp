#pragma once

#include <ctime>

namespace lirva::test {

/// The processor time this thread has used, in seconds. What a test times
/// with it is left out of the machine's load and of waits on the disk, which
/// wall-clock time counts in.
inline double threadCpuSeconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

}  // namespace lirva::test
