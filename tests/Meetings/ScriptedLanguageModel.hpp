/*
 * Stands in for a language model so that code asking for meeting notes can be tested without one.
 * A session made by `makeSession` adds each request to the model's shared `requests` list, then
 * calls the completion before `respond` returns, with the answer of `script` or, when none is set,
 * of `plainAnswer`. Sessions refer back to the model, so it must outlive them.
 */
#pragma once

#include "Meetings/GeneratedMeetingNotes.hpp"
#include "Meetings/LanguageModel.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva::test {

/// A language model that answers from a script and records every request.
/// Each answer is given at once, inside `respond`.
class ScriptedLanguageModel : public LanguageModel {
public:
    struct Request {
        QString instructions;
        QString prompt;
        QString outputType;

        /// The transcript lines of the prompt.
        qsizetype transcriptLines() const
        {
            // Counts the lines that begin with "[". Jot lines begin with "- [" and are therefore
            // left out.
            qsizetype count = 0;
            for (const QString& line : prompt.split(u'\n')) {
                count += line.startsWith(u'[') ? 1 : 0;
            }
            return count;
        }
        /// The "Part n" blocks of a merge prompt.
        qsizetype draftBlocks() const { return prompt.count(QStringLiteral("\nPart ")); }
    };

    using Script = std::function<LanguageModelSession::Answer(const Request&)>;

    LanguageModelAvailability availabilityValue = LanguageModelAvailability::available();
    // Handed out as it is by `contextSize`; clear it to act as a model that reports no size.
    std::optional<qint64> context = 4096;
    std::vector<Request> requests;
    /// Answers a request; by default `plainAnswer`.
    Script script;

    LanguageModelAvailability availability() const override { return availabilityValue; }
    std::optional<qint64> contextSize() const override { return context; }

    std::shared_ptr<LanguageModelSession> makeSession(const QString& instructions) override
    {
        return std::make_shared<Session>(*this, instructions);
    }

    // One entry per request in the order asked, repeats included, so a test can compare the whole
    // sequence of calls.
    QStringList outputTypes() const
    {
        QStringList types;
        for (const Request& request : requests) {
            types << request.outputType;
        }
        return types;
    }

    static LanguageModelError overflow()
    {
        return {LanguageModelError::Kind::exceededContextWindowSize, QStringLiteral("The context window is full.")};
    }

    /// An answer of the request's type whose summary names the request's
    /// position, with one discussed enhanced jot per jot line of the prompt.
    static LanguageModelSession::Answer plainAnswer(const Request& request, std::size_t position)
    {
        const QString summary = QStringLiteral("summary %1").arg(position);
        std::vector<GeneratedEnhancedJot> jots;
        for (const QString& line : request.prompt.split(u'\n')) {
            if (line.startsWith(QStringLiteral("- ["))) {
                // Takes what follows the first "] ", so "- [00:03] dates" gives the text "dates"
                // and the expansion "Expanded dates".
                const QString text = line.mid(line.indexOf(QStringLiteral("] ")) + 2);
                jots.push_back({text, true, QStringLiteral("Expanded ") + text});
            }
        }
        if (request.outputType == QLatin1String("GeneratedMeetingNotes")) {
            return GeneratedMeetingNotes{"Whole title", summary, {"point"}, {}, {}, jots}.content();
        }
        if (request.outputType == QLatin1String("GeneratedChunkNotes")) {
            return GeneratedChunkNotes{summary, {"point " + QString::number(position)}, {}, {}, jots}.content();
        }
        // Any other type name ends here. Merged notes take no jots, so those collected above are
        // dropped.
        return GeneratedMergedNotes{"Merged title", summary, {"merged point"}, {}, {}}.content();
    }

private:
    class Session : public LanguageModelSession {
    public:
        Session(ScriptedLanguageModel& model, QString instructions)
            : m_model(model)
            , m_instructions(std::move(instructions))
        {
        }

        void respond(const QString& prompt, const GenerationSchema& schema,
                     std::function<void(Answer)> completion) override
        {
            // Recorded before answering, so a script finds its own request last in `requests`, and
            // positions count from 1: the first plain answer is "summary 1".
            m_model.requests.push_back({m_instructions, prompt, schema.typeName});
            const Request& request = m_model.requests.back();
            // The answer is complete before the completion starts. A completion may therefore ask
            // again and make `requests` reallocate, since `request` is no longer read; a script
            // must not do so while it still uses its argument.
            completion(m_model.script ? m_model.script(request) : plainAnswer(request, m_model.requests.size()));
        }

    private:
        ScriptedLanguageModel& m_model;
        QString m_instructions;
    };
};

}  // namespace lirva::test
