/*
 * Turns a transcript and the user's jots into meeting notes by putting requests to a language
 * model. A transcript that fits in one chunk takes a single request; a longer one is noted part by
 * part, and the drafts are then merged in batches until one is left. A prompt that overflows the
 * model's context is split and tried again, down to a depth limit. The steps are chained through
 * callbacks, one request at a time within a run, and each path ends in `finish`, which takes the
 * run off the generator's list and calls the completion.
 */
#include "Meetings/FoundationMeetingNotesGenerator.hpp"

#include "Meetings/UnicodeText.hpp"

#include <QPointer>

#include <algorithm>
#include <iterator>

namespace lirva {
namespace {

using PartResult = std::vector<std::pair<NotesDraft, std::vector<MeetingEnhancedJot>>>;
// What to do next, given either a step's value or the model's error.
template <class T>
using Step = std::function<void(tl::expected<T, LanguageModelError>)>;

// A title of nothing but white space becomes no title, rather than an empty one.
std::optional<QString> cleanedTitle(const QString& title)
{
    QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
}

// Both sides of a text match pass through this, so " Budget " and "budget" count as the same jot.
QString normalizedJotText(const QString& text)
{
    return text.trimmed().toLower();
}

}  // namespace

/// One run of `generate`, from the call to its completion. Held by the
/// generator while it runs; the model's answers reach it through a weak
/// reference, so they find nothing once it has ended.
class FoundationMeetingNotesGenerator::Generation : public std::enable_shared_from_this<Generation> {
public:
    Generation(FoundationMeetingNotesGenerator& owner, std::vector<TranscriptSegment> segments,
               std::vector<MeetingJot> jots, std::function<void(Result)> completion)
        : m_owner(owner)
        , m_segments(std::move(segments))
        , m_jots(std::move(jots))
        , m_completion(std::move(completion))
    {
    }

    void start()
    {
        auto chunks = TranscriptChunker::chunks(m_segments, m_jots, budget());
        // With no chunks there is nothing to ask the model, so the run fails with a default error.
        if (chunks.empty()) {
            finish(tl::unexpected(MeetingNotesGenerationError{}));
            return;
        }
        if (chunks.size() == 1) {
            wholeCall(std::move(chunks.front()));
            return;
        }
        parts(std::move(chunks), 0, [this](tl::expected<PartResult, LanguageModelError> result) {
            mergeParts(std::move(result));
        });
    }

private:
    // The same limit sizes the transcript chunks and the batches of drafts to merge.
    qint64 budget() const { return TranscriptChunker::maxCharacters(m_owner.m_model->contextSize()); }

    /// One request in a session of its own. The answer is handled from the
    /// event loop, so that a model that answers at once does not deepen the
    /// stack with every request.
    template <class Output>
    void ask(const QString& instructions, const QString& prompt, Step<Output> then)
    {
        // Kept in a member so that the session lives until its answer is in. One member is enough
        // because the next request starts after the previous answer has been handled.
        m_session = m_owner.m_model->makeSession(instructions);
        QPointer<FoundationMeetingNotesGenerator> owner(&m_owner);
        // Weak, so that a pending answer does not keep a run alive after the generator has let go
        // of it.
        std::weak_ptr<Generation> weak = weak_from_this();
        m_session->respond(prompt, Output::schema(), [owner, weak, then](LanguageModelSession::Answer answer) {
            if (owner.isNull()) {
                return;
            }
            // Posted to the generator, so the answer is handled on its thread, and is discarded if
            // the generator is destroyed before the event is delivered.
            QMetaObject::invokeMethod(
                owner.data(),
                [weak, then, answer = std::move(answer)] {
                    // `then` uses the run through a raw `this`. The lock keeps the run alive until
                    // `then` returns, even when that call finishes it.
                    const auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    // Released before `then`, which may start the next request and store a new
                    // session here; a later reset would destroy that one.
                    self->m_session.reset();
                    if (!answer) {
                        then(tl::unexpected(answer.error()));
                        return;
                    }
                    then(Output::from(*answer));
                },
                Qt::QueuedConnection);
        });
    }

    void wholeCall(Chunk chunk)
    {
        const QString prompt = notesPrompt(chunk.segments, chunk.jots);
        // The chunk is copied into the handler because an overflow needs it again, to split it.
        ask<GeneratedMeetingNotes>(
            wholeCallInstructions(), prompt, [this, chunk](GeneratedResult<GeneratedMeetingNotes> answer) {
                if (answer) {
                    MeetingNotesContent content;
                    content.title = cleanedTitle(answer->title);
                    content.summary = answer->summary.trimmed();
                    content.keyPoints = cleanedLines(answer->keyPoints);
                    content.decisions = cleanedLines(answer->decisions);
                    content.actionItems = cleanedActionItems(answer->actionItems);
                    content.enhancedJots = matchedEnhancedJots(enhancedJots(answer->enhancedJots), m_jots);
                    finish(std::move(content));
                    return;
                }
                // A shorter prompt helps against an overflow alone, so any other error ends the
                // run.
                if (!answer.error().isContextWindowOverflow()) {
                    finish(tl::unexpected(answer.error()));
                    return;
                }
                // From here the chunk goes the way of a long transcript. The depth starts at 0, so
                // this first split does not count towards the limit.
                parts(halves(chunk.segments, chunk.jots), 0,
                      [this](tl::expected<PartResult, LanguageModelError> result) { mergeParts(std::move(result)); });
            });
    }

    /// Runs the part pass on each piece in order and collects their results.
    void parts(std::vector<Chunk> pieces, int depth, Step<PartResult> done)
    {
        struct Run {
            std::vector<Chunk> pieces;
            std::size_t next = 0;
            int depth = 0;
            PartResult collected;
            Step<PartResult> done;
        };
        // Shared, because the answers arrive after this method has returned. Each callback holds
        // the state until the last piece is done.
        auto run = std::make_shared<Run>(Run{std::move(pieces), 0, depth, {}, std::move(done)});
        nextPart(run);
    }

    // A template because `Run` is a local type of `parts` and cannot be named here.
    template <class Run>
    void nextPart(const std::shared_ptr<Run>& run)
    {
        if (run->next == run->pieces.size()) {
            run->done(std::move(run->collected));
            return;
        }
        // The index moves on before the request is made, so the callback finds the next piece. The
        // reference stays valid because `pieces` is not changed during the run.
        const Chunk& piece = run->pieces[run->next++];
        notesForPart(piece, run->depth, [this, run](tl::expected<PartResult, LanguageModelError> result) {
            // The first failure ends the whole pass, and the results collected so far are not
            // used.
            if (!result) {
                run->done(tl::unexpected(result.error()));
                return;
            }
            // A piece that was split brings several results, added in its place. If the second of
            // A, B, C is split, the order is A, B1, B2, C.
            std::move(result->begin(), result->end(), std::back_inserter(run->collected));
            nextPart(run);
        });
    }

    void notesForPart(const Chunk& piece, int depth, Step<PartResult> done)
    {
        ask<GeneratedChunkNotes>(
            partInstructions(), notesPrompt(piece.segments, piece.jots),
            [this, piece, depth, done](GeneratedResult<GeneratedChunkNotes> answer) {
                if (answer) {
                    NotesDraft draft;
                    draft.summary = answer->summary.trimmed();
                    draft.keyPoints = cleanedLines(answer->keyPoints);
                    draft.decisions = cleanedLines(answer->decisions);
                    draft.actionItems = cleanedActionItems(answer->actionItems);
                    // Matched against this piece's jots alone, since the model was shown no
                    // others. The draft gets no title; that comes from the merge.
                    done(PartResult{{std::move(draft), matchedEnhancedJots(enhancedJots(answer->enhancedJots),
                                                                           piece.jots)}});
                    return;
                }
                // With a limit of 2, a piece may be split at depths 0 and 1, and an overflow at
                // depth 2 is final. The limit also stops pieces that `halves` cannot make smaller.
                if (answer.error().isContextWindowOverflow() && depth < m_owner.m_maxSplitDepth) {
                    parts(halves(piece.segments, piece.jots), depth + 1, done);
                    return;
                }
                done(tl::unexpected(answer.error()));
            });
    }

    void mergeParts(tl::expected<PartResult, LanguageModelError> result)
    {
        if (!result) {
            finish(tl::unexpected(result.error()));
            return;
        }
        std::vector<NotesDraft> drafts;
        std::vector<MeetingEnhancedJot> enhanced;
        // Only the drafts go on to the model for merging. The enhanced jots bypass it and are
        // gathered in part order.
        for (auto& [draft, jots] : *result) {
            drafts.push_back(std::move(draft));
            std::move(jots.begin(), jots.end(), std::back_inserter(enhanced));
        }
        mergeDrafts(std::move(drafts), [this, enhanced](tl::expected<NotesDraft, LanguageModelError> merged) {
            if (!merged) {
                finish(tl::unexpected(merged.error()));
                return;
            }
            MeetingNotesContent content;
            content.title = std::move(merged->title);
            content.summary = std::move(merged->summary);
            content.keyPoints = std::move(merged->keyPoints);
            content.decisions = std::move(merged->decisions);
            content.actionItems = std::move(merged->actionItems);
            // The entries now carry the jots' own text, so they are matched by it again, this time
            // against the full list, which restores its order.
            content.enhancedJots = matchedEnhancedJots(enhanced, m_jots);
            finish(std::move(content));
        });
    }

    /// Merges batch by batch until one draft is left.
    void mergeDrafts(std::vector<NotesDraft> drafts, Step<NotesDraft> done)
    {
        // When there are several batches, each holds at least two drafts, so every round at least
        // halves the count and the recursion ends.
        auto batches = batchDrafts(drafts, budget());
        if (batches.empty()) {
            done(NotesDraft{});
            return;
        }
        // A single draft takes this way too: it still needs a merge request to get a title.
        if (batches.size() == 1) {
            mergeBatch(std::move(batches.front()), 0, std::move(done));
            return;
        }
        struct Run {
            std::vector<std::vector<NotesDraft>> batches;
            std::size_t next = 0;
            std::vector<NotesDraft> merged;
            Step<NotesDraft> done;
        };
        auto run = std::make_shared<Run>(Run{std::move(batches), 0, {}, std::move(done)});
        nextBatch(run);
    }

    template <class Run>
    void nextBatch(const std::shared_ptr<Run>& run)
    {
        // The merged batches become the drafts of the next round, which may itself need several
        // batches.
        if (run->next == run->batches.size()) {
            mergeDrafts(std::move(run->merged), std::move(run->done));
            return;
        }
        mergeBatch(run->batches[run->next++], 0, [this, run](tl::expected<NotesDraft, LanguageModelError> merged) {
            if (!merged) {
                run->done(tl::unexpected(merged.error()));
                return;
            }
            run->merged.push_back(std::move(*merged));
            nextBatch(run);
        });
    }

    void mergeBatch(std::vector<NotesDraft> batch, int depth, Step<NotesDraft> done)
    {
        // Built before `batch` is moved into the handler below.
        const QString prompt = mergePrompt(batch);
        ask<GeneratedMergedNotes>(
            mergeInstructions(), prompt,
            [this, batch = std::move(batch), depth, done](GeneratedResult<GeneratedMergedNotes> answer) {
                if (answer) {
                    done(NotesDraft{cleanedTitle(answer->title), answer->summary.trimmed(),
                                    cleanedLines(answer->keyPoints), cleanedLines(answer->decisions),
                                    cleanedActionItems(answer->actionItems)});
                    return;
                }
                // A single draft cannot be divided further, so its overflow is reported like any
                // other error.
                if (!answer.error().isContextWindowOverflow() || batch.size() < 2
                    || depth >= m_owner.m_maxSplitDepth) {
                    done(tl::unexpected(answer.error()));
                    return;
                }
                // Five drafts become two and three. The halves are merged one after the other, and
                // a third request joins the two results, so drafts stay in meeting order.
                const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
                std::vector<NotesDraft> first(batch.begin(), middle);
                std::vector<NotesDraft> rest(middle, batch.end());
                mergeBatch(std::move(first), depth + 1,
                           [this, rest, depth, done](tl::expected<NotesDraft, LanguageModelError> firstMerged) {
                               if (!firstMerged) {
                                   done(tl::unexpected(firstMerged.error()));
                                   return;
                               }
                               mergeBatch(rest, depth + 1,
                                          [this, firstMerged = *firstMerged, depth,
                                           done](tl::expected<NotesDraft, LanguageModelError> restMerged) {
                                              if (!restMerged) {
                                                  done(tl::unexpected(restMerged.error()));
                                                  return;
                                              }
                                              // One level deeper as well, so that two results
                                              // which together still overflow cannot split and
                                              // rejoin without end.
                                              mergeBatch({firstMerged, *restMerged}, depth + 1, done);
                                          });
                           });
            });
    }

    void finish(Result result)
    {
        // The generator's list may hold the last other reference to this run; without this one,
        // `finished` could destroy it while it is still executing.
        const auto self = shared_from_this();
        auto completion = std::move(m_completion);
        // The run leaves the list before the completion is called, and nothing after that call
        // uses the generator.
        m_owner.finished(this);
        completion(std::move(result));
    }

    // A plain reference: the run must not act once the generator is gone, which the checks in
    // `ask` ensure for late answers.
    FoundationMeetingNotesGenerator& m_owner;
    std::vector<TranscriptSegment> m_segments;
    std::vector<MeetingJot> m_jots;
    std::function<void(Result)> m_completion;
    /// The session of the request in flight.
    std::shared_ptr<LanguageModelSession> m_session;
};

FoundationMeetingNotesGenerator::FoundationMeetingNotesGenerator(std::shared_ptr<LanguageModel> model,
                                                                 int maxSplitDepth, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_maxSplitDepth(maxSplitDepth)
{
}

// Destroying the generator drops its runs, and a run still waiting for an answer ends without
// calling its completion.
FoundationMeetingNotesGenerator::~FoundationMeetingNotesGenerator() = default;

MeetingNotesModelAvailability FoundationMeetingNotesGenerator::availability() const
{
    using Reason = LanguageModelAvailability::Reason;
    const LanguageModelAvailability availability = m_model->availability();
    if (availability.isAvailable()) {
        return MeetingNotesModelAvailability::available();
    }
    // Relies on a reason being present whenever the model is not available.
    switch (*availability.unavailableReason) {
    case Reason::deviceNotEligible:
        return MeetingNotesModelAvailability::unavailable(
            QStringLiteral("On-device notes aren't supported on this computer."));
    case Reason::appleIntelligenceNotEnabled:
        return MeetingNotesModelAvailability::unavailable(
            QStringLiteral("Turn on the on-device notes model to generate notes."));
    case Reason::modelNotReady:
        return MeetingNotesModelAvailability::unavailable(
            QStringLiteral("The on-device notes model is still downloading."));
    // Reasons without a message of their own fall through to the general one below.
    case Reason::other:
        break;
    }
    return MeetingNotesModelAvailability::unavailable(
        QStringLiteral("On-device notes aren't available on this computer."));
}

void FoundationMeetingNotesGenerator::generate(std::vector<TranscriptSegment> segments, std::vector<MeetingJot> jots,
                                               std::function<void(Result)> completion)
{
    auto generation = std::make_shared<Generation>(*this, std::move(segments), std::move(jots), std::move(completion));
    // This reference keeps the run alive between answers. Several calls may overlap, each with a
    // run of its own.
    m_generations.push_back(generation);
    std::weak_ptr<Generation> weak = generation;
    // Started from the event loop, so the completion is not called before `generate` has returned,
    // even when there is nothing to summarize.
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (const auto started = weak.lock()) {
                started->start();
            }
        },
        Qt::QueuedConnection);
}

void FoundationMeetingNotesGenerator::finished(const Generation* generation)
{
    // Compared by address, because the run passes itself as a plain pointer.
    std::erase_if(m_generations, [generation](const auto& running) { return running.get() == generation; });
}

std::vector<FoundationMeetingNotesGenerator::Chunk> FoundationMeetingNotesGenerator::halves(
    const std::vector<TranscriptSegment>& segments, const std::vector<MeetingJot>& jots)
{
    if (segments.size() >= 2) {
        // Split by number of segments, not by length: five become two and three.
        const auto middle = segments.begin() + static_cast<std::ptrdiff_t>(segments.size() / 2);
        Chunk first{{segments.begin(), middle}, {}};
        Chunk second{{middle, segments.end()}, {}};
        // Jots follow the time of the split. If the second half starts at 60.0, a jot at 59.5 goes
        // to the first half and one at 60.0 to the second.
        const double secondStart = middle->start;
        for (const MeetingJot& jot : jots) {
            (jot.offset < secondStart ? first : second).jots.push_back(jot);
        }
        return {std::move(first), std::move(second)};
    }
    if (segments.size() == 1) {
        // A lone segment is cut instead of divided: of 1000 characters the first 500 are kept and
        // the rest is left out of the notes. All jots stay with it.
        TranscriptSegment shortened = segments.front();
        shortened.text = unicode::firstCharacters(shortened.text, unicode::characterCount(shortened.text) / 2);
        return {Chunk{{std::move(shortened)}, jots}};
    }
    // This cannot be made smaller, so the same content comes back as one chunk; the caller's depth
    // limit ends the retries.
    if (jots.size() < 2) {
        return {Chunk{{}, jots}};
    }
    // Without segments the jots themselves are divided: three become one and two.
    const auto middle = jots.begin() + static_cast<std::ptrdiff_t>(jots.size() / 2);
    return {Chunk{{}, {jots.begin(), middle}}, Chunk{{}, {middle, jots.end()}}};
}

std::vector<std::vector<NotesDraft>> FoundationMeetingNotesGenerator::batchDrafts(const std::vector<NotesDraft>& drafts,
                                                                                  qint64 maxCharacters)
{
    std::vector<std::vector<NotesDraft>> batches;
    std::vector<NotesDraft> current;
    qint64 total = 0;
    for (const NotesDraft& draft : drafts) {
        // Measured on the draft's text block rather than on its separate fields.
        const qint64 length = unicode::characterCount(draftBlock(draft, 0));
        // A batch closes only once it holds two drafts, so it may exceed the limit. With a limit
        // of 100 and lengths 60, 70 and 50, the first two share a batch of 130; `mergeBatch`
        // splits it if the model cannot take it.
        if (current.size() >= 2 && total + length > maxCharacters) {
            batches.push_back(std::move(current));
            current.clear();
            total = 0;
        }
        current.push_back(draft);
        total += length;
    }
    // A last draft left alone joins the batch before it, so in that example all three end up
    // together. A batch of one remains only when there is a single draft.
    if (current.size() == 1 && !batches.empty()) {
        batches.back().push_back(std::move(current.front()));
    } else if (!current.empty()) {
        batches.push_back(std::move(current));
    }
    return batches;
}

std::vector<QString> FoundationMeetingNotesGenerator::cleanedLines(const std::vector<QString>& lines)
{
    std::vector<QString> cleaned;
    for (const QString& line : lines) {
        QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            cleaned.push_back(std::move(trimmed));
        }
    }
    return cleaned;
}

std::vector<MeetingActionItem> FoundationMeetingNotesGenerator::cleanedActionItems(
    const std::vector<GeneratedActionItem>& items)
{
    std::vector<MeetingActionItem> cleaned;
    for (const GeneratedActionItem& item : items) {
        QString task = item.task.trimmed();
        // An item without a task is dropped along with its owner, while a blank owner merely
        // becomes no owner.
        if (task.isEmpty()) {
            continue;
        }
        std::optional<QString> owner = item.owner ? std::optional<QString>(item.owner->trimmed()) : std::nullopt;
        if (owner && owner->isEmpty()) {
            owner.reset();
        }
        cleaned.push_back({std::move(task), std::move(owner)});
    }
    return cleaned;
}

std::vector<MeetingEnhancedJot> FoundationMeetingNotesGenerator::enhancedJots(
    const std::vector<GeneratedEnhancedJot>& generated)
{
    std::vector<MeetingEnhancedJot> entries;
    for (const GeneratedEnhancedJot& jot : generated) {
        // For a jot that was not discussed, the model's expansion is ignored and its original
        // wording is kept.
        QString expanded = (jot.isDiscussed ? jot.expanded : jot.original).trimmed();
        // Dropping a blank entry can make the counts differ, which rules out matching by position
        // in `matchedEnhancedJots`.
        if (!expanded.isEmpty()) {
            entries.push_back({jot.original, std::move(expanded)});
        }
    }
    return entries;
}

// Gives exactly one entry per jot, in jot order and under the jot's own text, however many entries
// the model wrote.
std::vector<MeetingEnhancedJot> FoundationMeetingNotesGenerator::matchedEnhancedJots(
    const std::vector<MeetingEnhancedJot>& enhanced, const std::vector<MeetingJot>& jots)
{
    std::vector<QString> originals;
    originals.reserve(enhanced.size());
    for (const MeetingEnhancedJot& entry : enhanced) {
        originals.push_back(normalizedJotText(entry.original));
    }

    // First by text: each entry serves the first jot it matches, in jot order.
    std::vector<bool> taken(enhanced.size(), false);
    std::vector<std::optional<QString>> expansions(jots.size());
    for (std::size_t i = 0; i < jots.size(); ++i) {
        const QString wanted = normalizedJotText(jots[i].text);
        for (std::size_t candidate = 0; candidate < originals.size(); ++candidate) {
            // An entry is used once, so two jots with the same text take two entries in turn.
            // Canonical equality lets composed and decomposed accents match.
            if (!taken[candidate] && unicode::canonicallyEqual(originals[candidate], wanted)) {
                taken[candidate] = true;
                expansions[i] = enhanced[candidate].expanded;
                break;
            }
        }
    }

    // Then by position, when the model wrote one entry per jot: the entry at
    // the jot's place, unless another jot claimed it by its text (it is that
    // jot's expansion, not this one's).
    const bool countsAgree = enhanced.size() == jots.size();
    std::vector<MeetingEnhancedJot> matched;
    matched.reserve(jots.size());
    for (std::size_t i = 0; i < jots.size(); ++i) {
        // For jots "plan" and "hire" with entries "plan" and "hiring", the second jot takes the
        // second entry by position. With a third entry the counts differ, and it would keep its
        // own text.
        if (!expansions[i] && countsAgree && !taken[i]) {
            QString atPosition = enhanced[i].expanded.trimmed();
            if (!atPosition.isEmpty()) {
                expansions[i] = std::move(atPosition);
            }
        }
        // A jot that found no usable expansion stands as the user wrote it.
        matched.push_back({jots[i].text, expansions[i].value_or(jots[i].text)});
    }
    return matched;
}

}  // namespace lirva
