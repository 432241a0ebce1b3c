#pragma once

#include "Notch/NotchPresentation.hpp"

#include <vector>

namespace lirva {

/// Where the tab buttons of the expanded notch go: in the band beside the
/// camera notch (leading tabs to its left, trailing to its right), or in a
/// row below the band when they do not fit beside it.
class NotchTabPlacement {
public:
    static NotchTabPlacement aroundReservedCenter(std::vector<ExpandedNotchTab> leading,
                                                  std::vector<ExpandedNotchTab> trailing)
    {
        return NotchTabPlacement(false, std::move(leading), std::move(trailing));
    }
    static NotchTabPlacement belowTopBand() { return NotchTabPlacement(true, {}, {}); }

    bool isBelowTopBand() const { return m_belowTopBand; }
    const std::vector<ExpandedNotchTab>& leading() const { return m_leading; }
    const std::vector<ExpandedNotchTab>& trailing() const { return m_trailing; }

    bool operator==(const NotchTabPlacement&) const = default;

private:
    NotchTabPlacement(bool belowTopBand, std::vector<ExpandedNotchTab> leading, std::vector<ExpandedNotchTab> trailing)
        : m_belowTopBand(belowTopBand)
        , m_leading(std::move(leading))
        , m_trailing(std::move(trailing))
    {
    }

    bool m_belowTopBand = true;
    std::vector<ExpandedNotchTab> m_leading;
    std::vector<ExpandedNotchTab> m_trailing;
};

}  // namespace lirva
