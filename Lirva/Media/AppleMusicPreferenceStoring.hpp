#pragma once

namespace lirva {

/// Where the Apple Music switch is kept.
class AppleMusicPreferenceStoring {
public:
    virtual ~AppleMusicPreferenceStoring() = default;
    virtual bool isAppleMusicEnabled() const = 0;
    virtual void setAppleMusicEnabled(bool enabled) = 0;
};

}  // namespace lirva
