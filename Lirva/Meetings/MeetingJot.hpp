#pragma once

#include <QString>

#include <cstddef>

namespace lirva {

/// A note the user typed while a meeting was recorded, `offset` seconds
/// after the recording began.
struct MeetingJot {
    QString text;
    double offset = 0;

    friend bool operator==(const MeetingJot& a, const MeetingJot& b);
};

size_t qHash(const MeetingJot& jot, size_t seed = 0);

}  // namespace lirva
