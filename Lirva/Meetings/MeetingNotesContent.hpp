#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace lirva {

/// One action item of generated or edited notes.
struct MeetingActionItem {
    QString task;
    /// Who is to do it; none when nobody was named (an empty text is a
    /// named, empty owner).
    std::optional<QString> owner;

    friend bool operator==(const MeetingActionItem& a, const MeetingActionItem& b);
};

size_t qHash(const MeetingActionItem& item, size_t seed = 0);

/// One of the user's jots as the notes generator expanded it.
struct MeetingEnhancedJot {
    QString original;  ///< the jot as the user wrote it
    QString expanded;  ///< the jot as one clear sentence

    friend bool operator==(const MeetingEnhancedJot& a, const MeetingEnhancedJot& b);
};

size_t qHash(const MeetingEnhancedJot& jot, size_t seed = 0);

/// The generated notes of one meeting.
struct MeetingNotesContent {
    std::optional<QString> title;
    QString summary;
    std::vector<QString> keyPoints;
    std::vector<QString> decisions;
    std::vector<MeetingActionItem> actionItems;
    /// One entry per user jot, in jot order.
    std::vector<MeetingEnhancedJot> enhancedJots;

    friend bool operator==(const MeetingNotesContent& a, const MeetingNotesContent& b);
};

}  // namespace lirva
