#pragma once

#include <QDateTime>

#include <functional>

namespace lirva {

/// The current wall-clock date; injected where tests move time.
using WallClock = std::function<QDateTime()>;

inline WallClock systemWallClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

}  // namespace lirva
