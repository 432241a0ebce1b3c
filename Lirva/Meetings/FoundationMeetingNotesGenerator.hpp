#pragma once

#include "Meetings/GeneratedMeetingNotes.hpp"
#include "Meetings/LanguageModel.hpp"
#include "Meetings/MeetingNotesGenerating.hpp"
#include "Meetings/MeetingNotesInstructions.hpp"
#include "Meetings/TranscriptChunker.hpp"

#include <QObject>

#include <memory>
#include <vector>

namespace lirva {

/// Writes meeting notes with the system's on-device language model.
///
/// A call that fits the model's context is summarised in one request. A
/// longer one is cut into parts (TranscriptChunker), each part summarised on
/// its own, and the partial notes merged in batches that fit the same budget
/// until one set remains. When the model still reports that a request
/// overflows its context, the part or batch is halved and asked again, down
/// to `maxSplitDepth` halvings. Requests go out one at a time, each in a new
/// session. Every answer is cleaned, and the expanded jots are matched back
/// to the jots the user wrote.
///
/// Main thread only. Generations are independent of each other; one that is
/// still running when the generator ends is dropped without its completion.
class FoundationMeetingNotesGenerator : public QObject, public MeetingNotesGenerating {
    Q_OBJECT

public:
    using Chunk = TranscriptChunker::Chunk;

    FoundationMeetingNotesGenerator(std::shared_ptr<LanguageModel> model, int maxSplitDepth,
                                    QObject* parent = nullptr);
    ~FoundationMeetingNotesGenerator() override;

    MeetingNotesModelAvailability availability() const override;
    void generate(std::vector<TranscriptSegment> segments, std::vector<MeetingJot> jots,
                  std::function<void(Result)> completion) override;

    // The steps of a generation.

    /// A part split in two after an overflow: by segments, the jots going
    /// with the half they fall in; a single segment keeps the first half of
    /// its text; jots alone are split by count. One half when there is
    /// nothing left to split.
    static std::vector<Chunk> halves(const std::vector<TranscriptSegment>& segments,
                                     const std::vector<MeetingJot>& jots);
    /// Partial notes grouped for merging: a batch closes once it holds two
    /// drafts and the next would take it past `maxCharacters`; a last draft
    /// left alone joins the batch before it.
    static std::vector<std::vector<NotesDraft>> batchDrafts(const std::vector<NotesDraft>& drafts,
                                                            qint64 maxCharacters);
    /// Trimmed lines, the empty ones dropped.
    static std::vector<QString> cleanedLines(const std::vector<QString>& lines);
    /// Trimmed tasks and owners; an item without a task is dropped, an empty
    /// owner becomes none.
    static std::vector<MeetingActionItem> cleanedActionItems(const std::vector<GeneratedActionItem>& items);
    /// The model's expanded jots; a jot the call did not talk about keeps
    /// its own text.
    static std::vector<MeetingEnhancedJot> enhancedJots(const std::vector<GeneratedEnhancedJot>& generated);
    /// Exactly one entry per user jot, in the user's order: the entry whose
    /// original matches the jot's text (trimmed, ignoring case), else the
    /// entry at the same position when the counts agree and no other jot
    /// matched that entry by text, else the jot as written.
    static std::vector<MeetingEnhancedJot> matchedEnhancedJots(const std::vector<MeetingEnhancedJot>& enhanced,
                                                               const std::vector<MeetingJot>& jots);

private:
    class Generation;
    friend class Generation;

    void finished(const Generation* generation);

    std::shared_ptr<LanguageModel> m_model;
    int m_maxSplitDepth;
    std::vector<std::shared_ptr<Generation>> m_generations;
};

}  // namespace lirva
