/*
 * Checks how meeting values are written as JSON and read back, and how they compare and hash.
 * Encoding and decoding both return an optional, so a refusal is an empty result and the tests
 * need no error text. Written JSON is mostly parsed again before it is compared, which leaves key
 * order and spacing out of the checks. Malformed input goes in as literal text or as a complete
 * document with one part broken.
 */
#include "Meetings/MeetingJSON.hpp"

#include <QSet>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace lirva;
using Json = nlohmann::json;

namespace {

// A failed encoding becomes a JSON null, which equals none of the expected objects, so the test
// fails with a readable mismatch instead of reading an empty optional.
Json parsed(const std::optional<QByteArray>& bytes)
{
    return bytes ? Json::parse(bytes->toStdString()) : Json();
}

// T appears only in the result, so each call has to name it.
template <class T>
std::optional<T> decode(const char* json)
{
    return decodeJSON<T>(QByteArray(json));
}

TEST(MeetingJSONTest, AnActionItemWithoutOwnerWritesTheTaskOnly)
{
    EXPECT_EQ(parsed(encodeJSON(MeetingActionItem{"Ship", std::nullopt})), Json({{"task", "Ship"}}));
    // A null QString inside the optional still counts as an owner and is written as an empty
    // string. Only an empty optional leaves the key out.
    EXPECT_EQ(parsed(encodeJSON(MeetingActionItem{"Ship", QString()})), Json({{"task", "Ship"}, {"owner", ""}}));

    // A null owner and a missing one both read as no owner, while "" stays a value of its own, in
    // equality and in the hash.
    const auto withNull = decode<MeetingActionItem>(R"({"task":"Ship","owner":null})");
    const auto withoutOwner = decode<MeetingActionItem>(R"({"task":"Ship"})");
    const auto emptyOwner = decode<MeetingActionItem>(R"({"task":"Ship","owner":""})");
    ASSERT_TRUE(withNull && withoutOwner && emptyOwner);
    EXPECT_FALSE(withNull->owner);
    EXPECT_FALSE(withoutOwner->owner);
    EXPECT_EQ(emptyOwner->owner, QString());
    EXPECT_NE(*emptyOwner, *withoutOwner) << "an empty owner is still an owner";
    EXPECT_NE(qHash(*emptyOwner), qHash(*withoutOwner));

    // The task may not be null, and an owner of the wrong type fails the whole item rather than
    // being read as absent.
    EXPECT_FALSE(decode<MeetingActionItem>(R"({"task":null})"));
    EXPECT_FALSE(decode<MeetingActionItem>(R"({"task":"Ship","owner":7})"));
}

TEST(MeetingJSONTest, NotesNeedEveryListButNotTheTitle)
{
    // The braces decide the JSON type: a list of pairs that start with a string becomes an object,
    // so actionItems needs one more level to be an array of objects. Empty braces would give null,
    // hence Json::array().
    const Json complete = {{"summary", "S"},
                           {"keyPoints", {"P"}},
                           {"decisions", Json::array()},
                           {"actionItems", {{{"task", "Ship"}, {"owner", "Ana"}}}},
                           {"enhancedJots", {{{"original", "o"}, {"expanded", "e"}}}}};
    const auto notes = decodeJSON<MeetingNotesContent>(QByteArray::fromStdString(complete.dump()));
    ASSERT_TRUE(notes);
    EXPECT_FALSE(notes->title);
    EXPECT_EQ(*notes, (MeetingNotesContent{std::nullopt, "S", {"P"}, {}, {{"Ship", "Ana"}}, {{"o", "e"}}}));

    Json titled = complete;
    titled["title"] = nullptr;
    EXPECT_TRUE(decodeJSON<MeetingNotesContent>(QByteArray::fromStdString(titled.dump())));

    // Each key is broken twice in a fresh copy, once removed and once null, so a failure points to
    // that key alone.
    for (const char* key : {"summary", "keyPoints", "decisions", "actionItems", "enhancedJots"}) {
        Json without = complete;
        without.erase(key);
        EXPECT_FALSE(decodeJSON<MeetingNotesContent>(QByteArray::fromStdString(without.dump()))) << key;
        Json nulled = complete;
        nulled[key] = nullptr;
        EXPECT_FALSE(decodeJSON<MeetingNotesContent>(QByteArray::fromStdString(nulled.dump()))) << key;
    }
    Json badElement = complete;
    // One number among the strings is enough to refuse the notes; "P" is not kept on its own.
    badElement["keyPoints"] = {"P", 3};
    EXPECT_FALSE(decodeJSON<MeetingNotesContent>(QByteArray::fromStdString(badElement.dump())));
}

TEST(MeetingJSONTest, NotesRoundTripWithoutNulls)
{
    // Covers text outside ASCII, quotes, a line break, a repeated key point and an item without an
    // owner.
    const MeetingNotesContent notes{QStringLiteral("Plan ✨"), "Summary \"quoted\"\nnext line", {"a", "a"}, {"d"},
                                    {{"t1", std::nullopt}, {"t2", "Bo"}},         {{"jot", "Expanded jot"}}};
    const auto bytes = encodeJSON(notes);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decodeJSON<MeetingNotesContent>(*bytes), notes);
    // None of the texts contains the word, so a plain search of the bytes finds any null that was
    // written.
    EXPECT_FALSE(bytes->contains("null"));

    MeetingNotesContent untitled = notes;
    untitled.title.reset();
    EXPECT_FALSE(parsed(encodeJSON(untitled)).contains("title"));
}

TEST(MeetingJSONTest, AListFailsAsAWholeWhenOneElementFails)
{
    // Speaker names are case-sensitive: "Them" fails, and the valid segments on both sides of it
    // are lost with it.
    EXPECT_FALSE(decode<std::vector<TranscriptSegment>>(
        R"([{"speaker":"me","start":0,"end":1,"text":"a"},
            {"speaker":"Them","start":1,"end":2,"text":"b"},
            {"speaker":"them","start":2,"end":3,"text":"c"}])"));
    EXPECT_FALSE(decode<std::vector<TranscriptSegment>>(R"([{"speaker":"me","start":"0","end":1,"text":"a"}])"));
    EXPECT_FALSE(decode<std::vector<TranscriptSegment>>(R"({"speaker":"me","start":0,"end":1,"text":"a"})"));
    EXPECT_FALSE(decode<std::vector<MeetingJot>>(R"([{"text":"a","offset":1},{"text":"b"}])"));
    // A boolean isn't taken as the number 1.
    EXPECT_FALSE(decode<std::vector<MeetingJot>>(R"([{"text":"a","offset":true}])"));
    // 1e400 is beyond the largest double, about 1.8e308, and must give an empty result rather than
    // an exception.
    EXPECT_FALSE(decode<std::vector<MeetingJot>>("[1e400]"));
    // An empty list is a valid value, distinct from the empty optional of a failure.
    EXPECT_EQ(decode<std::vector<MeetingJot>>("[]"), std::vector<MeetingJot>());
}

TEST(MeetingJSONTest, UnknownKeysAreReadAndDroppedOnTheNextWrite)
{
    const auto segments = decode<std::vector<TranscriptSegment>>(
        R"([{"speaker":"them","start":1,"end":2.5,"text":"hi","confidence":0.9}])");
    ASSERT_TRUE(segments);
    EXPECT_EQ(*segments, (std::vector<TranscriptSegment>{{MeetingSpeaker::them, 1, 2.5, "hi"}}));
    EXPECT_EQ(parsed(encodeJSON(*segments)),
              Json::parse(R"([{"speaker":"them","start":1,"end":2.5,"text":"hi"}])"));
}

TEST(MeetingJSONTest, NumbersSurviveExactlyAndNonFiniteOnesCannotBeWritten)
{
    // 0.1 has no exact binary form and the third value has more digits than a double holds, so
    // they come back equal only if enough digits are written.
    const std::vector<MeetingJot> jots{{"a", 0.1}, {"b", 1e-300}, {"c", 123456789.123456789}, {"d", -0.0}};
    EXPECT_EQ(decodeJSON<std::vector<MeetingJot>>(*encodeJSON(jots)), jots);

    // JSON has no infinity or NaN. One such number refuses the whole list instead of being written
    // as null.
    EXPECT_FALSE(encodeJSON(std::vector<MeetingJot>{{"a", std::numeric_limits<double>::infinity()}}));
    EXPECT_FALSE(encodeJSON(std::vector<TranscriptSegment>{{MeetingSpeaker::me, 0, std::nan(""), "a"}}));
}

TEST(MeetingJSONTest, ValuesCompareAndHashByCanonicalText)
{
    // The same word in two forms: é as one code point, and e followed by a combining accent. A
    // plain QString comparison would call them different.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const TranscriptSegment a{MeetingSpeaker::me, 0.0, 1, composed};
    // -0.0 equals 0.0 but has different bits, so the hash has to treat both alike, as it does the
    // two spellings.
    const TranscriptSegment b{MeetingSpeaker::me, -0.0, 1, decomposed};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The set keeps one element only if the hashes and the equality agree.
    EXPECT_EQ(QSet<TranscriptSegment>({a, b}).size(), 1);
    EXPECT_NE(a, (TranscriptSegment{MeetingSpeaker::them, 0, 1, composed}));
    EXPECT_EQ((MeetingJot{composed, 2}), (MeetingJot{decomposed, 2}));
    EXPECT_EQ((MeetingEnhancedJot{composed, "x"}), (MeetingEnhancedJot{decomposed, "x"}));
}

}  // namespace
