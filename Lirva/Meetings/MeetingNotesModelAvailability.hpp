#pragma once

#include <QString>

#include <optional>

namespace lirva {

/// Whether the on-device language model can write notes, and if not, a
/// sentence for the user saying why.
class MeetingNotesModelAvailability {
public:
    static MeetingNotesModelAvailability available() { return MeetingNotesModelAvailability(std::nullopt); }
    static MeetingNotesModelAvailability unavailable(QString reason)
    {
        return MeetingNotesModelAvailability(std::move(reason));
    }

    bool isAvailable() const { return !m_unavailableReason.has_value(); }
    /// Why notes cannot be generated; none when they can.
    const std::optional<QString>& unavailableReason() const { return m_unavailableReason; }

    bool operator==(const MeetingNotesModelAvailability&) const = default;

private:
    explicit MeetingNotesModelAvailability(std::optional<QString> reason)
        : m_unavailableReason(std::move(reason))
    {
    }

    std::optional<QString> m_unavailableReason;
};

}  // namespace lirva
