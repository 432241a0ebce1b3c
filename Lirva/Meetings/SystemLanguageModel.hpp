#pragma once

#include "Meetings/LanguageModel.hpp"

namespace lirva {

/// The system's default language model. This system has no on-device model,
/// so it reports itself unavailable and every request fails; meetings then
/// end with their transcript only.
class SystemLanguageModel : public LanguageModel {
public:
    LanguageModelAvailability availability() const override;
    std::optional<qint64> contextSize() const override;
    std::shared_ptr<LanguageModelSession> makeSession(const QString& instructions) override;
};

}  // namespace lirva
