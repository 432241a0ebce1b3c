#pragma once

namespace lirva {

/// One display the panel could live on.
template <class DisplayID>
struct NotchDisplayCandidate {
    DisplayID id{};
    /// The display the system reports as its main one.
    bool isSystemMain = false;

    bool operator==(const NotchDisplayCandidate&) const = default;
};

}  // namespace lirva
