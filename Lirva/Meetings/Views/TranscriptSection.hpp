#pragma once

#include "Meetings/MeetingJot.hpp"
#include "Meetings/TranscriptSegment.hpp"

#include <QWidget>

#include <variant>
#include <vector>


namespace lirva {

/// A meeting's transcript under the title "Transcript": who spoke ("Me" or
/// "Them") and when, and the user's jots ("Your note", marked by a thin blue
/// bar) placed among the lines by time. Nothing at all without either.
class TranscriptSection : public QWidget {
    Q_OBJECT

public:
    /// One line of the transcript: a stretch of speech or a jot.
    using Entry = std::variant<TranscriptSegment, MeetingJot>;

    explicit TranscriptSection(QWidget* parent = nullptr);

    /// Shows these segments and jots.
    void setTranscript(const std::vector<TranscriptSegment>& segments, const std::vector<MeetingJot>& jots);

    /// The segments, then the jots, each in stored order, stably sorted by
    /// time (a segment's start, a jot's offset): at equal times segments come
    /// first and each kind keeps its order.
    static std::vector<Entry> entries(const std::vector<TranscriptSegment>& segments,
                                      const std::vector<MeetingJot>& jots);

private:
    /// The lines shown; none without any.
    QWidget* m_entries = nullptr;
};

}  // namespace lirva
