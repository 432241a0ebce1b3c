#pragma once

#include <QString>

namespace lirva {

/// The general pasteboard: what the application needs of it.
class Pasteboarding {
public:
    virtual ~Pasteboarding() = default;
    virtual void clearContents() = 0;
    /// Writes one plain-text string; true when the pasteboard took it.
    virtual bool setString(const QString& text) = 0;
};

}  // namespace lirva
