/*
 * Describes the output types of the notes requests to the model as schemas, and converts JSON
 * answers to those types and back. `schema()`, `from()` and `content()` of a type spell its
 * property names separately, so a renamed property has to change in all three. `from()` takes its
 * properties through a `Reader`, which remembers a failure while reading goes on and chooses at
 * the end between the filled value and one fixed error. Nested lists go through the element type's
 * own `from()` and `content()`.
 */
#include "Meetings/GeneratedMeetingNotes.hpp"

#include <string>

namespace lirva {
namespace {

using ValueType = GenerationSchema::ValueType;
using Property = GenerationSchema::Property;

// Builds a required string property, to which neither a list limit nor an element schema applies.
// Both literals are decoded as Latin-1, so characters beyond that set would come out garbled.
Property text(const char* name, const char* description)
{
    return {QString::fromLatin1(name), ValueType::string, false, QString::fromLatin1(description), std::nullopt,
            nullptr};
}

// `limit` becomes the maximum count in the schema. `Reader::lines` does not count elements, so a
// list longer than that is still read in full.
Property lines(const char* name, const char* description, int limit)
{
    return {QString::fromLatin1(name), ValueType::stringList, false, QString::fromLatin1(description), limit, nullptr};
}

// Stores the address of `element`, not a copy, so it has to outlive the schema being built. A
// temporary would leave the pointer dangling; the callers pass the static object an element type's
// `schema()` returns.
Property objects(const char* name, const char* description, std::optional<int> limit, const GenerationSchema& element)
{
    return {QString::fromLatin1(name), ValueType::objectList, false, QString::fromLatin1(description), limit,
            &element};
}

const char* const actionItemsDescription = "Tasks someone committed to or was asked to do";
const char* const keyPointsDescription = "Important points discussed, one short sentence each";
const char* const decisionsDescription = "Decisions explicitly agreed on";
const char* const enhancedJotsDescription = "One entry per user jot, in the same order";

// A failed read ends in this error whichever property caused it, so the message names none.
LanguageModelError incompleteAnswer()
{
    return {LanguageModelError::Kind::invalidAnswer,
            QStringLiteral("The language model's answer was incomplete. Try generating the notes again.")};
}

/// Reads the properties of one generated object, noting whether any was
/// missing or of the wrong type.
class Reader {
public:
    // Keeps a reference, so `content` has to outlive the reader. Content that is not an object,
    // such as an array or null, counts as failed before any property is read.
    explicit Reader(const GeneratedContent& content)
        : m_content(content)
        , m_failed(!content.is_object())
    {
    }

    // A failure returns an empty string, just as a property that is present but empty does; only
    // the flag behind `result()` tells the two apart.
    QString text(const char* key)
    {
        const GeneratedContent* value = find(key);
        if (value == nullptr || !value->is_string()) {
            fail();
            return {};
        }
        return QString::fromStdString(value->get_ref<const std::string&>());
    }

    // A missing property and a null one both give none without failing the read. Another type,
    // such as the number 5, still fails it.
    std::optional<QString> optionalText(const char* key)
    {
        const GeneratedContent* value = find(key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            fail();
            return std::nullopt;
        }
        return QString::fromStdString(value->get_ref<const std::string&>());
    }

    // Takes a JSON boolean only: the string "true" or the number 1 fails the read.
    bool boolean(const char* key)
    {
        const GeneratedContent* value = find(key);
        if (value == nullptr || !value->is_boolean()) {
            fail();
            return false;
        }
        return value->get<bool>();
    }

    // An empty array is a valid answer and gives an empty list, while a missing property or null
    // fails the read.
    std::vector<QString> lines(const char* key)
    {
        std::vector<QString> result;
        const GeneratedContent* value = find(key);
        if (value == nullptr || !value->is_array()) {
            fail();
            return result;
        }
        for (const GeneratedContent& element : *value) {
            if (!element.is_string()) {
                // One wrong element discards the strings before it as well: ["a", 2] gives an
                // empty list and a failed read.
                fail();
                return {};
            }
            result.push_back(QString::fromStdString(element.get_ref<const std::string&>()));
        }
        return result;
    }

    // `T` needs a static `from()` that takes one element. The element's own error is dropped here;
    // setting the flag makes the outer object fail as a whole, so one bad action item rejects the
    // complete notes.
    template <class T>
    std::vector<T> objects(const char* key)
    {
        std::vector<T> result;
        const GeneratedContent* value = find(key);
        if (value == nullptr || !value->is_array()) {
            fail();
            return result;
        }
        for (const GeneratedContent& element : *value) {
            auto read = T::from(element);
            if (!read) {
                fail();
                return {};
            }
            result.push_back(std::move(*read));
        }
        return result;
    }

    // Has to come after the last property is read, because a failure noted later would go unseen.
    // On failure the partly filled value is dropped, so callers don't get the placeholders the
    // readers returned.
    template <class T>
    GeneratedResult<T> result(T value) const
    {
        if (m_failed) {
            return tl::unexpected(incompleteAnswer());
        }
        return value;
    }

private:
    // The pointer leads into the content itself and is valid only as long as that is. Null stands
    // for a missing property as well as for content that is no object, so the readers need one
    // check for both.
    const GeneratedContent* find(const char* key) const
    {
        if (!m_content.is_object()) {
            return nullptr;
        }
        const auto found = m_content.find(key);
        return found == m_content.end() ? nullptr : &*found;
    }

    // The flag is never cleared, so properties that read well afterwards can't hide an earlier
    // failure.
    void fail() { m_failed = true; }

    const GeneratedContent& m_content;
    bool m_failed = false;
};

GeneratedContent toContent(const QString& value)
{
    return value.toStdString();
}

GeneratedContent toContent(const std::vector<QString>& values)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null, which
    // `Reader::lines` would reject.
    GeneratedContent array = GeneratedContent::array();
    for (const QString& value : values) {
        array.push_back(value.toStdString());
    }
    return array;
}

// Serves lists of types that have a `content()` method. For a list of QString, which has none, the
// overload above is chosen because a non-template wins over an equally good template.
template <class T>
GeneratedContent toContent(const std::vector<T>& values)
{
    GeneratedContent array = GeneratedContent::array();
    for (const T& value : values) {
        array.push_back(value.content());
    }
    return array;
}

}  // namespace

const GenerationSchema& GeneratedActionItem::schema()
{
    static const GenerationSchema schema{
        QStringLiteral("GeneratedActionItem"),
        {text("task", "A short task someone committed to or was asked to do"),
         Property{QStringLiteral("owner"), ValueType::string, true,
                  QStringLiteral("The person explicitly named as responsible, or nil if nobody was named"),
                  std::nullopt, nullptr}}};
    return schema;
}

GeneratedResult<GeneratedActionItem> GeneratedActionItem::from(const GeneratedContent& content)
{
    Reader reader(content);
    GeneratedActionItem item;
    item.task = reader.text("task");
    item.owner = reader.optionalText("owner");
    return reader.result(std::move(item));
}

GeneratedContent GeneratedActionItem::content() const
{
    GeneratedContent object{{"task", toContent(task)}};
    // Without an owner the key is left out, which `optionalText` reads back as none.
    if (owner) {
        object["owner"] = toContent(*owner);
    }
    return object;
}

const GenerationSchema& GeneratedEnhancedJot::schema()
{
    static const GenerationSchema schema{
        QStringLiteral("GeneratedEnhancedJot"),
        {text("original", "The user's jot, copied exactly without the timestamp"),
         Property{QStringLiteral("isDiscussed"), ValueType::boolean, false,
                  QStringLiteral("True only if the transcript talks about the subject of this jot"), std::nullopt,
                  nullptr},
         text("expanded", "The jot as one clear sentence using context the transcript gives about it")}};
    return schema;
}

// All three properties are required even when `isDiscussed` is false, so an entry for a jot the
// call did not touch on still needs its `expanded` text.
GeneratedResult<GeneratedEnhancedJot> GeneratedEnhancedJot::from(const GeneratedContent& content)
{
    Reader reader(content);
    GeneratedEnhancedJot jot;
    jot.original = reader.text("original");
    jot.isDiscussed = reader.boolean("isDiscussed");
    jot.expanded = reader.text("expanded");
    return reader.result(std::move(jot));
}

GeneratedContent GeneratedEnhancedJot::content() const
{
    return GeneratedContent{
        {"original", toContent(original)}, {"isDiscussed", isDiscussed}, {"expanded", toContent(expanded)}};
}

const GenerationSchema& GeneratedMeetingNotes::schema()
{
    // Built once, on the first call. The element schemas are complete before this one is, so they
    // are also destroyed after it and the stored pointers stay valid throughout its life. The jots
    // carry no limit because their number follows from what the user wrote.
    static const GenerationSchema schema{
        QStringLiteral("GeneratedMeetingNotes"),
        {text("title", "A short title for the call, at most six words"),
         text("summary", "Two to four sentence overview of the call"),
         lines("keyPoints", keyPointsDescription, 8), lines("decisions", decisionsDescription, 6),
         objects("actionItems", actionItemsDescription, 8, GeneratedActionItem::schema()),
         objects("enhancedJots", enhancedJotsDescription, std::nullopt, GeneratedEnhancedJot::schema())}};
    return schema;
}

// Only the properties named here are looked up, so extra ones in the answer are ignored.
GeneratedResult<GeneratedMeetingNotes> GeneratedMeetingNotes::from(const GeneratedContent& content)
{
    Reader reader(content);
    GeneratedMeetingNotes notes;
    notes.title = reader.text("title");
    notes.summary = reader.text("summary");
    notes.keyPoints = reader.lines("keyPoints");
    notes.decisions = reader.lines("decisions");
    notes.actionItems = reader.objects<GeneratedActionItem>("actionItems");
    notes.enhancedJots = reader.objects<GeneratedEnhancedJot>("enhancedJots");
    return reader.result(std::move(notes));
}

GeneratedContent GeneratedMeetingNotes::content() const
{
    return GeneratedContent{{"title", toContent(title)},
                            {"summary", toContent(summary)},
                            {"keyPoints", toContent(keyPoints)},
                            {"decisions", toContent(decisions)},
                            {"actionItems", toContent(actionItems)},
                            {"enhancedJots", toContent(enhancedJots)}};
}

const GenerationSchema& GeneratedChunkNotes::schema()
{
    // One part of a call gets lower limits than a whole one: 6 key points, 4 decisions and 6
    // action items against 8, 6 and 8.
    static const GenerationSchema schema{
        QStringLiteral("GeneratedChunkNotes"),
        {text("summary", "One to three sentences on what this part of the call covered"),
         lines("keyPoints", keyPointsDescription, 6), lines("decisions", decisionsDescription, 4),
         objects("actionItems", actionItemsDescription, 6, GeneratedActionItem::schema()),
         objects("enhancedJots", enhancedJotsDescription, std::nullopt, GeneratedEnhancedJot::schema())}};
    return schema;
}

GeneratedResult<GeneratedChunkNotes> GeneratedChunkNotes::from(const GeneratedContent& content)
{
    Reader reader(content);
    GeneratedChunkNotes notes;
    notes.summary = reader.text("summary");
    notes.keyPoints = reader.lines("keyPoints");
    notes.decisions = reader.lines("decisions");
    notes.actionItems = reader.objects<GeneratedActionItem>("actionItems");
    notes.enhancedJots = reader.objects<GeneratedEnhancedJot>("enhancedJots");
    return reader.result(std::move(notes));
}

GeneratedContent GeneratedChunkNotes::content() const
{
    return GeneratedContent{{"summary", toContent(summary)},
                            {"keyPoints", toContent(keyPoints)},
                            {"decisions", toContent(decisions)},
                            {"actionItems", toContent(actionItems)},
                            {"enhancedJots", toContent(enhancedJots)}};
}

const GenerationSchema& GeneratedMergedNotes::schema()
{
    // Has the limits of the whole-call notes but no `enhancedJots`, so a merged answer can't
    // supply them and they have to be carried over from the partial notes.
    static const GenerationSchema schema{
        QStringLiteral("GeneratedMergedNotes"),
        {text("title", "A short title for the whole call, at most six words"),
         text("summary", "Two to four sentence overview of the whole call"),
         lines("keyPoints", "Deduplicated important points, one short sentence each", 8),
         lines("decisions", "Deduplicated decisions explicitly agreed on", 6),
         objects("actionItems", "Deduplicated tasks, keeping owners only where they were named", 8,
                 GeneratedActionItem::schema())}};
    return schema;
}

// "decisions": [] is accepted as a call without decisions, whereas an answer that leaves the key
// out fails.
GeneratedResult<GeneratedMergedNotes> GeneratedMergedNotes::from(const GeneratedContent& content)
{
    Reader reader(content);
    GeneratedMergedNotes notes;
    notes.title = reader.text("title");
    notes.summary = reader.text("summary");
    notes.keyPoints = reader.lines("keyPoints");
    notes.decisions = reader.lines("decisions");
    notes.actionItems = reader.objects<GeneratedActionItem>("actionItems");
    return reader.result(std::move(notes));
}

GeneratedContent GeneratedMergedNotes::content() const
{
    return GeneratedContent{{"title", toContent(title)},
                            {"summary", toContent(summary)},
                            {"keyPoints", toContent(keyPoints)},
                            {"decisions", toContent(decisions)},
                            {"actionItems", toContent(actionItems)}};
}

}  // namespace lirva
