#pragma once

#include "Meetings/GenerationSchema.hpp"

#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

/// A failure of a language-model request. `description()` is a sentence for
/// the user.
struct LanguageModelError {
    enum class Kind {
        exceededContextWindowSize,  ///< the request does not fit the model's context window
        unavailable,                ///< there is no model to ask
        invalidAnswer,              ///< the answer lacks a property its schema requires
        failed,                     ///< any other failure of the model
    };

    Kind kind = Kind::failed;
    QString message;

    QString description() const { return message; }
    bool isContextWindowOverflow() const { return kind == Kind::exceededContextWindowSize; }
};

/// Whether the system's language model can answer, and if not, why.
struct LanguageModelAvailability {
    enum class Reason {
        deviceNotEligible,            ///< this computer cannot run the model
        appleIntelligenceNotEnabled,  ///< the user has not turned the model on
        modelNotReady,                ///< the model is still being downloaded
        other,                        ///< any other reason, also one added later
    };

    /// None when the model is available.
    std::optional<Reason> unavailableReason;

    static LanguageModelAvailability available() { return {}; }
    static LanguageModelAvailability unavailable(Reason reason) { return {reason}; }
    bool isAvailable() const { return !unavailableReason.has_value(); }
    bool operator==(const LanguageModelAvailability&) const = default;
};

/// One conversation with the model under fixed instructions and no tools.
class LanguageModelSession {
public:
    using Answer = tl::expected<GeneratedContent, LanguageModelError>;

    virtual ~LanguageModelSession() = default;

    /// Asks the model to answer `prompt` with content of `schema`'s shape
    /// (the schema included in the prompt), with default generation options.
    /// `completion` runs exactly once, on the main thread, unless the
    /// session ends first. The schema lives for the whole program.
    virtual void respond(const QString& prompt, const GenerationSchema& schema,
                         std::function<void(Answer)> completion) = 0;
};

/// The system's on-device language model.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    /// Read afresh on every call.
    virtual LanguageModelAvailability availability() const = 0;
    /// The model's context window in tokens; none when the system does not say.
    virtual std::optional<qint64> contextSize() const = 0;
    /// A new session with these instructions and no tools.
    virtual std::shared_ptr<LanguageModelSession> makeSession(const QString& instructions) = 0;
};

}  // namespace lirva
