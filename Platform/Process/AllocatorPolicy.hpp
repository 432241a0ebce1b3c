#pragma once

namespace lirva {

/// Fixes how the C library's allocator keeps freed memory, for a process
/// that makes and ends worker threads and tens of megabytes of speech
/// decoders again and again (one set per meeting):
///
/// - At most `arenaCount` arenas. Every thread that allocates takes an arena
///   of its own while fewer than eight per processor exist, and each arena
///   keeps up to the trim threshold of free memory for later. A meeting's
///   threads then leave their free memory in arenas that earlier meetings
///   did not use, and the process grows with the meetings until every
///   arena is full of it.
/// - Blocks of a megabyte and more are mapped on their own and given back
///   when freed, and free tops of arenas are given back beyond two
///   megabytes. The default raises both thresholds after the first large
///   block is freed (up to 32 and 64 MB), after which a decoder's blocks
///   stay in the arenas.
///
/// Takes effect once, at the first call; later calls do nothing. The
/// program calls it first thing, before other threads allocate; making a
/// speech decoder calls it too, for processes that make decoders without
/// the program's start.
void applyAllocatorPolicy();

/// The arenas the allocator may make.
inline constexpr int allocatorArenaCount = 4;

}  // namespace lirva
