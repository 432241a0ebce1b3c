#pragma once

#include "Meetings/MeetingJot.hpp"
#include "Meetings/MeetingNotesContent.hpp"
#include "Meetings/TranscriptSegment.hpp"

#include <QByteArray>

#include <optional>
#include <vector>

namespace lirva {

// The JSON forms of the meeting values, the format a stored meeting keeps
// its transcript, jots and notes in. Every key is the field's name; an
// absent optional value is left out, never written as null.
//
// Encoding fails (gives none) only for a value holding a number that is not
// finite. Decoding is strict: every required key must be present with a
// value of its JSON type, an optional key may be missing or null, unknown
// keys are ignored, and a list fails as a whole when any element fails.

std::optional<QByteArray> encodeJSON(const std::vector<TranscriptSegment>& segments);
std::optional<QByteArray> encodeJSON(const std::vector<MeetingJot>& jots);
std::optional<QByteArray> encodeJSON(const MeetingActionItem& item);
std::optional<QByteArray> encodeJSON(const MeetingNotesContent& notes);

/// Reads one value of type T from JSON bytes; none when they do not decode.
/// T is one of the types `encodeJSON` writes.
template <class T>
std::optional<T> decodeJSON(const QByteArray& bytes);

template <>
std::optional<std::vector<TranscriptSegment>> decodeJSON(const QByteArray& bytes);
template <>
std::optional<std::vector<MeetingJot>> decodeJSON(const QByteArray& bytes);
template <>
std::optional<MeetingActionItem> decodeJSON(const QByteArray& bytes);
template <>
std::optional<MeetingNotesContent> decodeJSON(const QByteArray& bytes);

}  // namespace lirva
