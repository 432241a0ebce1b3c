/*
 * Turns a failed notes generation into a sentence for the user by asking whichever error the
 * variant holds to describe itself.
 */
#include "Meetings/MeetingNotesGenerating.hpp"

namespace lirva {

QString MeetingNotesGenerationError::description() const
{
    switch (kind) {
    case Kind::nothingToSummarize:
        return QStringLiteral("There's no transcript or notes to summarize yet.");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("There's no transcript or notes to summarize yet.");
}

QString description(const MeetingNotesGenerationFailure& failure)
{
    return std::visit([](const auto& error) { return error.description(); }, failure);
}

}  // namespace lirva
