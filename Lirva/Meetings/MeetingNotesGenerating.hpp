#pragma once

#include "Meetings/LanguageModel.hpp"
#include "Meetings/MeetingJot.hpp"
#include "Meetings/MeetingNotesContent.hpp"
#include "Meetings/MeetingNotesModelAvailability.hpp"
#include "Meetings/TranscriptSegment.hpp"

#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <variant>
#include <vector>

namespace lirva {

/// The notes generator's own failure.
struct MeetingNotesGenerationError {
    enum class Kind {
        nothingToSummarize,  ///< neither a transcript nor jots
    };

    Kind kind = Kind::nothingToSummarize;

    QString description() const;
    bool operator==(const MeetingNotesGenerationError&) const = default;
};

/// Why a generation failed: the generator's own error, or the language
/// model's, passed on unchanged.
using MeetingNotesGenerationFailure = std::variant<MeetingNotesGenerationError, LanguageModelError>;

/// The failure as a sentence for the user.
QString description(const MeetingNotesGenerationFailure& failure);

/// The notes-generation role of the meeting feature.
class MeetingNotesGenerating {
public:
    using Result = tl::expected<MeetingNotesContent, MeetingNotesGenerationFailure>;

    virtual ~MeetingNotesGenerating() = default;

    /// Whether notes can be generated now; read afresh on every call.
    virtual MeetingNotesModelAvailability availability() const = 0;

    /// Writes notes for a transcript (in transcript order) and the user's
    /// jots. `completion` runs once, on the main thread, later than the call.
    virtual void generate(std::vector<TranscriptSegment> segments, std::vector<MeetingJot> jots,
                          std::function<void(Result)> completion) = 0;
};

}  // namespace lirva
