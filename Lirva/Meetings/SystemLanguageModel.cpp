/*
 * Serves as the language model of a system that has none: it reports itself unavailable and hands
 * out sessions that answer every request with the same error.
 */
#include "Meetings/SystemLanguageModel.hpp"

namespace lirva {
namespace {

class UnavailableSession : public LanguageModelSession {
public:
    void respond(const QString&, const GenerationSchema&, std::function<void(Answer)> completion) override
    {
        // Runs inside `respond`, before it returns, so callers must be ready for an answer during
        // the call.
        completion(tl::unexpected(LanguageModelError{
            LanguageModelError::Kind::unavailable, QStringLiteral("On-device notes aren't available on this computer.")}));
    }
};

}  // namespace

LanguageModelAvailability SystemLanguageModel::availability() const
{
    return LanguageModelAvailability::unavailable(LanguageModelAvailability::Reason::other);
}

std::optional<qint64> SystemLanguageModel::contextSize() const
{
    return std::nullopt;
}

std::shared_ptr<LanguageModelSession> SystemLanguageModel::makeSession(const QString&)
{
    return std::make_shared<UnavailableSession>();
}

}  // namespace lirva
