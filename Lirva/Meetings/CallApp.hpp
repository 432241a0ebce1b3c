#pragma once

#include <QString>

namespace lirva {

/// A running call application.
struct CallApp {
    QString bundleIdentifier;
    QString displayName;
    qint64 processIdentifier = 0;

    bool operator==(const CallApp&) const = default;
};

}  // namespace lirva
