/*
 * Turns transcripts, jots, action items and notes into compact JSON and back, with failure shown
 * as an empty optional. On writing, each `encodeJSON` hands a builder to `encode`, which runs the
 * `toJson` overloads, dumps the result and turns a `NotFinite` raised anywhere below into none. On
 * reading, each `decodeJSON` parses the bytes and hands the root to a reader, which passes any
 * mismatch up, so no partly read value comes out. The keys are spelled out separately in the
 * `toJson` overloads and the readers and must stay the same in both.
 */
#include "Meetings/MeetingJSON.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string_view>

namespace lirva {
namespace {

using Json = nlohmann::json;

/// Raised while encoding a number JSON cannot hold; caught below.
struct NotFinite {};

// The library would write NaN or infinity as null, which `readNumber` refuses, so one such offset
// would make a whole stored list unreadable. Throwing stops the encoding instead.
Json number(double value)
{
    if (!std::isfinite(value)) {
        throw NotFinite{};
    }
    return value;
}

Json text(const QString& value)
{
    return value.toStdString();
}

Json lines(const std::vector<QString>& values)
{
    // Starts as an array rather than the default null, so no items give [] and not null, which
    // `readArray` would refuse.
    Json array = Json::array();
    for (const QString& value : values) {
        array.push_back(text(value));
    }
    return array;
}

Json toJson(const TranscriptSegment& segment)
{
    return Json{{"speaker", rawValue(segment.speaker).toStdString()},
                {"start", number(segment.start)},
                {"end", number(segment.end)},
                {"text", text(segment.text)}};
}

// A jot "Ask" at 12.5 seconds becomes {"offset":12.5,"text":"Ask"}: the library keeps object keys
// sorted, so the order written here does not reach the bytes.
Json toJson(const MeetingJot& jot)
{
    return Json{{"text", text(jot.text)}, {"offset", number(jot.offset)}};
}

Json toJson(const MeetingActionItem& item)
{
    // The doubled braces matter: they make an object with one key, while single braces would make
    // the array ["task", ...].
    Json object{{"task", text(item.task)}};
    if (item.owner) {
        object["owner"] = text(*item.owner);
    }
    return object;
}

Json toJson(const MeetingEnhancedJot& jot)
{
    return Json{{"original", text(jot.original)}, {"expanded", text(jot.expanded)}};
}

// Keep the `toJson` overloads for the element types above this template, as the call inside needs
// them visible here.
template <class T>
Json array(const std::vector<T>& values)
{
    Json result = Json::array();
    for (const T& value : values) {
        result.push_back(toJson(value));
    }
    return result;
}

Json toJson(const MeetingNotesContent& notes)
{
    // Null until the first assignment turns it into an object; the summary is always assigned, so
    // even blank notes give an object.
    Json object;
    if (notes.title) {
        object["title"] = text(*notes.title);
    }
    object["summary"] = text(notes.summary);
    object["keyPoints"] = lines(notes.keyPoints);
    object["decisions"] = lines(notes.decisions);
    object["actionItems"] = array(notes.actionItems);
    object["enhancedJots"] = array(notes.enhancedJots);
    return object;
}

// Takes a function rather than a finished value, because the building itself may throw and has to
// happen inside the try block.
std::optional<QByteArray> encode(const std::function<Json()>& build)
{
    try {
        // Without the replace handler, invalid UTF-8 would make `dump` throw a library exception
        // that the catch below does not take.
        const std::string dumped = build().dump(-1, ' ', false, Json::error_handler_t::replace);
        return QByteArray::fromStdString(dumped);
    } catch (const NotFinite&) {
        return std::nullopt;
    }
}

// Reading. Each reader gives none when the value is not of its form.

std::optional<QString> readText(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// Whole numbers are accepted too, so 12 reads as 12.0.
std::optional<double> readNumber(const Json& value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// The pointer leads into `object` and holds only while that value lives unchanged. A key that is
// present with null gives a pointer to a null value, not nullptr.
const Json* member(const Json& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> requiredText(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    return value ? readText(*value) : std::nullopt;
}

std::optional<double> requiredNumber(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    return value ? readNumber(*value) : std::nullopt;
}

/// An optional text: missing or null is a valid absent value (the outer
/// optional holds an empty one); another type fails (the outer one is empty).
std::optional<std::optional<QString>> optionalText(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) {
        // Has to be an engaged outer optional around an empty one; returning `std::nullopt` here
        // would report a failure.
        return std::optional<QString>();
    }
    auto read = readText(*value);
    if (!read) {
        return std::nullopt;
    }
    return std::optional<QString>(std::move(*read));
}

std::optional<TranscriptSegment> readSegment(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    // Two steps can fail here: the key may be missing, or its text may name no known speaker.
    // Either one fails the segment, and with it the transcript.
    const auto speakerText = requiredText(object, "speaker");
    const auto speaker = speakerText ? meetingSpeakerFromRawValue(*speakerText) : std::nullopt;
    const auto start = requiredNumber(object, "start");
    const auto end = requiredNumber(object, "end");
    auto segmentText = requiredText(object, "text");
    if (!speaker || !start || !end || !segmentText) {
        return std::nullopt;
    }
    return TranscriptSegment{*speaker, *start, *end, std::move(*segmentText)};
}

std::optional<MeetingJot> readJot(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto jotText = requiredText(object, "text");
    const auto offset = requiredNumber(object, "offset");
    if (!jotText || !offset) {
        return std::nullopt;
    }
    return MeetingJot{std::move(*jotText), *offset};
}

std::optional<MeetingActionItem> readActionItem(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto task = requiredText(object, "task");
    auto owner = optionalText(object, "owner");
    // `!owner` looks at the outer optional only: {"task":"Call"} passes without an owner, while
    // {"task":"Call","owner":5} fails.
    if (!task || !owner) {
        return std::nullopt;
    }
    return MeetingActionItem{std::move(*task), std::move(*owner)};
}

std::optional<MeetingEnhancedJot> readEnhancedJot(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto original = requiredText(object, "original");
    auto expanded = requiredText(object, "expanded");
    if (!original || !expanded) {
        return std::nullopt;
    }
    return MeetingEnhancedJot{std::move(*original), std::move(*expanded)};
}

// The element type comes from the reader's own optional, so `readText` gives a list of QString. A
// null pointer is accepted so that the answer of `member` can be passed straight in; a missing
// list then fails, while [] gives an empty vector.
template <class Read>
auto readArray(const Json* value, Read read) -> std::optional<std::vector<typename decltype(read(Json()))::value_type>>
{
    using Element = typename decltype(read(Json()))::value_type;
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<Element> elements;
    elements.reserve(value->size());
    for (const Json& element : *value) {
        auto read_ = read(element);
        // One bad element discards those already read, since a shortened list would look complete
        // to the caller.
        if (!read_) {
            return std::nullopt;
        }
        elements.push_back(std::move(*read_));
    }
    return elements;
}

std::optional<MeetingNotesContent> readNotes(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    // The four lists are required even when empty: {"summary":"Done"} alone gives none. Only the
    // title may be missing.
    auto title = optionalText(object, "title");
    auto summary = requiredText(object, "summary");
    auto keyPoints = readArray(member(object, "keyPoints"), readText);
    auto decisions = readArray(member(object, "decisions"), readText);
    auto actionItems = readArray(member(object, "actionItems"), readActionItem);
    auto enhancedJots = readArray(member(object, "enhancedJots"), readEnhancedJot);
    if (!title || !summary || !keyPoints || !decisions || !actionItems || !enhancedJots) {
        return std::nullopt;
    }
    // Filled by position, so the order must follow the fields of the struct; swapping the key
    // points and the decisions would still compile.
    return MeetingNotesContent{std::move(*title),        std::move(*summary),     std::move(*keyPoints),
                               std::move(*decisions),    std::move(*actionItems), std::move(*enhancedJots)};
}

std::optional<Json> parse(const QByteArray& bytes)
{
    // With exceptions off, bad input gives a discarded value instead of a throw. Empty bytes count
    // as bad input, as does anything but whitespace after the first value.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

std::optional<QByteArray> encodeJSON(const std::vector<TranscriptSegment>& segments)
{
    return encode([&] { return array(segments); });
}

std::optional<QByteArray> encodeJSON(const std::vector<MeetingJot>& jots)
{
    return encode([&] { return array(jots); });
}

std::optional<QByteArray> encodeJSON(const MeetingActionItem& item)
{
    return encode([&] { return toJson(item); });
}

std::optional<QByteArray> encodeJSON(const MeetingNotesContent& notes)
{
    return encode([&] { return toJson(notes); });
}

template <>
std::optional<std::vector<TranscriptSegment>> decodeJSON(const QByteArray& bytes)
{
    const auto parsed = parse(bytes);
    return parsed ? readArray(&*parsed, readSegment) : std::nullopt;
}

template <>
std::optional<std::vector<MeetingJot>> decodeJSON(const QByteArray& bytes)
{
    const auto parsed = parse(bytes);
    return parsed ? readArray(&*parsed, readJot) : std::nullopt;
}

template <>
std::optional<MeetingActionItem> decodeJSON(const QByteArray& bytes)
{
    const auto parsed = parse(bytes);
    // Valid JSON of another shape, such as [] or 5, gets past `parse` and is refused by the
    // reader's object check.
    return parsed ? readActionItem(*parsed) : std::nullopt;
}

template <>
std::optional<MeetingNotesContent> decodeJSON(const QByteArray& bytes)
{
    const auto parsed = parse(bytes);
    return parsed ? readNotes(*parsed) : std::nullopt;
}

}  // namespace lirva
