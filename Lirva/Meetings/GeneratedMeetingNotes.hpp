#pragma once

#include "Meetings/GenerationSchema.hpp"
#include "Meetings/LanguageModel.hpp"

#include <QString>

#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace lirva {

// The output types of the notes generator's requests, each with the schema
// the model is given and the conversions from and to generated content.
// Reading content takes every property by its field name: an optional one
// may be missing, a missing required one fails the request.

template <class T>
using GeneratedResult = tl::expected<T, LanguageModelError>;

struct GeneratedActionItem {
    QString task;
    std::optional<QString> owner;

    static const GenerationSchema& schema();
    static GeneratedResult<GeneratedActionItem> from(const GeneratedContent& content);
    GeneratedContent content() const;
};

struct GeneratedEnhancedJot {
    QString original;
    bool isDiscussed = false;
    QString expanded;

    static const GenerationSchema& schema();
    static GeneratedResult<GeneratedEnhancedJot> from(const GeneratedContent& content);
    GeneratedContent content() const;
};

/// Notes of a whole call in one request.
struct GeneratedMeetingNotes {
    QString title;
    QString summary;
    std::vector<QString> keyPoints;
    std::vector<QString> decisions;
    std::vector<GeneratedActionItem> actionItems;
    std::vector<GeneratedEnhancedJot> enhancedJots;

    static const GenerationSchema& schema();
    static GeneratedResult<GeneratedMeetingNotes> from(const GeneratedContent& content);
    GeneratedContent content() const;
};

/// Notes of one part of a longer call; no title.
struct GeneratedChunkNotes {
    QString summary;
    std::vector<QString> keyPoints;
    std::vector<QString> decisions;
    std::vector<GeneratedActionItem> actionItems;
    std::vector<GeneratedEnhancedJot> enhancedJots;

    static const GenerationSchema& schema();
    static GeneratedResult<GeneratedChunkNotes> from(const GeneratedContent& content);
    GeneratedContent content() const;
};

/// Partial notes merged into notes of the whole call; no jots.
struct GeneratedMergedNotes {
    QString title;
    QString summary;
    std::vector<QString> keyPoints;
    std::vector<QString> decisions;
    std::vector<GeneratedActionItem> actionItems;

    static const GenerationSchema& schema();
    static GeneratedResult<GeneratedMergedNotes> from(const GeneratedContent& content);
    GeneratedContent content() const;
};

}  // namespace lirva
