#pragma once

#include "Pasteboard/Pasteboarding.hpp"

namespace lirva {

/// The desktop clipboard. A write counts as taken only when reading the
/// clipboard back gives the same text.
class ClipboardPasteboard : public Pasteboarding {
public:
    void clearContents() override;
    bool setString(const QString& text) override;
};

}  // namespace lirva
