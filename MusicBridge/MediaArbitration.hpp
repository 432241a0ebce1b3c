#pragma once

#include "MediaSnapshot.hpp"

#include <chrono>
#include <optional>

namespace lirva::MediaArbitration {

/// Which of two sources' snapshots is the active one:
/// a lone snapshot wins; else the only one that is playing (buffering does not
/// count); else the one whose transition time is later; an exact tie goes to
/// `second` when `preferSecond` is set, to `first` otherwise.
///
/// By convention `first` is Apple Music and `second` YouTube Music; each
/// transition is when that source last appeared, vanished or changed its
/// playback state. Titles, capabilities, positions and `observedAt` play no part.
std::optional<MediaSnapshot> activeSnapshot(const std::optional<MediaSnapshot>& first,
                                            const std::optional<MediaSnapshot>& second,
                                            std::chrono::system_clock::time_point firstTransition,
                                            std::chrono::system_clock::time_point secondTransition,
                                            bool preferSecond);

}  // namespace lirva::MediaArbitration
