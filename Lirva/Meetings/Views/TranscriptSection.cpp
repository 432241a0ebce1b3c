/*
 * Shows a meeting's transcript as one column in which spoken segments and the user's jots are
 * interleaved by time. setTranscript() drops the previous column, asks entries() for the merged
 * order and builds one widget per entry, choosing its form by the type the variant holds. The
 * title is made once and stays, while the column below it is replaced on each call. With neither
 * segments nor jots the whole section is hidden, title included.
 */
#include "Meetings/Views/TranscriptSection.hpp"

#include "Meetings/MeetingElapsedTime.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace lirva {
namespace {

// Gives both kinds of entry one sort key, so a segment's start and a jot's offset are compared
// directly as times on the same scale.
double entryTime(const TranscriptSection::Entry& entry)
{
    if (const auto* segment = std::get_if<TranscriptSegment>(&entry)) {
        return segment->start;
    }
    return std::get<MeetingJot>(entry).offset;
}

// Plain text format shows spoken or typed characters such as "<" literally instead of reading them
// as markup.
QLabel* makeText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

/// The line above an entry's text: who (or "Your note") and when.
QHBoxLayout* makeHeading(QLabel* who, const QString& time, QWidget* parent)
{
    // The layout is returned without an owner and is adopted when the caller adds it to its
    // column. `parent` serves the time label.
    auto* heading = new QHBoxLayout();
    heading->setSpacing(6);
    heading->addWidget(who, 0, Qt::AlignVCenter);
    auto* stamp = new TabularDigitsLabel(parent);
    stamp->setObjectName(QStringLiteral("meetingTranscriptTime"));
    stamp->setText(time);
    WindowStyle::apply(stamp, TextStyle::caption2, TextRole::secondary);
    heading->addWidget(stamp, 0, Qt::AlignVCenter);
    // Takes up the spare width, so that name and time stay together at the leading edge.
    heading->addStretch(1);
    return heading;
}

QWidget* makeSegmentEntry(const TranscriptSegment& segment, QWidget* parent)
{
    auto* entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("meetingTranscriptSegment"));
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Every speaker value other than `me` is shown as "Them".
    QLabel* speaker = makeText(segment.speaker == MeetingSpeaker::me ? QStringLiteral("Me") : QStringLiteral("Them"),
                               entry);
    speaker->setObjectName(QStringLiteral("meetingTranscriptSpeaker"));
    speaker->setWordWrap(false);
    WindowStyle::apply(speaker, TextStyle::caption, QFont::DemiBold);
    column->addLayout(makeHeading(speaker, formatMeetingElapsedTime(segment.start), entry));
    QLabel* text = makeText(segment.text, entry);
    text->setObjectName(QStringLiteral("meetingTranscriptText"));
    WindowStyle::apply(text, TextStyle::body);
    column->addWidget(text);
    return entry;
}

/// A jot among the transcript's lines, with a thin blue bar at its leading edge.
class JotEntry : public QWidget {
public:
    JotEntry(const MeetingJot& jot, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meetingTranscriptJot"));
        setAccessibleName(QStringLiteral("Your note: ") + jot.text);
        auto* column = new QVBoxLayout(this);
        // The left margin makes room for the painted bar: 2 pixels of bar, then 6 of space before
        // the text.
        column->setContentsMargins(8, 0, 0, 0);
        column->setSpacing(2);
        m_label = makeText(QStringLiteral("Your note"), this);
        m_label->setObjectName(QStringLiteral("meetingTranscriptSpeaker"));
        m_label->setWordWrap(false);
        // Only the font is set here; the label's colour comes from updateColors().
        m_label->setFont(WindowStyle::font(TextStyle::caption, QFont::DemiBold));
        column->addLayout(makeHeading(m_label, formatMeetingElapsedTime(jot.offset), this));
        QLabel* text = makeText(jot.text, this);
        text->setObjectName(QStringLiteral("meetingTranscriptText"));
        QFont italic = WindowStyle::font(TextStyle::body);
        italic.setItalic(true);
        WindowStyle::apply(text, TextStyle::body);
        // Set after the style is applied, so that the italic variant is the font that remains.
        text->setFont(italic);
        column->addWidget(text);
        updateColors();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The label carries its own text colour, which would not follow a switch between light and
        // dark by itself.
        if (event->type() == QEvent::PaletteChange) {
            updateColors();
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Worked out on each paint, so unlike the label's colour it needs no update when the
        // palette changes.
        QColor bar = ColorPalette::systemBlue(ColorPalette::appearance(palette()));
        bar.setAlphaF(0.4f);
        painter.fillRect(QRect(0, 0, 2, height()), bar);
    }

private:
    void updateColors()
    {
        // Starts from the label's palette so that its other colours are kept; the appearance is
        // read from the entry's own palette.
        QPalette colors = m_label->palette();
        colors.setColor(QPalette::WindowText, ColorPalette::blueText(ColorPalette::appearance(palette())));
        m_label->setPalette(colors);
    }

    QLabel* m_label = nullptr;
};

}  // namespace

TranscriptSection::TranscriptSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingTranscript"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Transcript"), this);
    title->setTextFormat(Qt::PlainText);
    WindowStyle::apply(title, TextStyle::headline);
    column->addWidget(title);
    // Hidden until setTranscript() brings something to show.
    setVisible(false);
}

// Segments go in first and the sort is stable, so at equal times a segment precedes a jot, and
// entries of one kind keep their given order. Segments at 0 and 12 with jots at 5 and 12 give:
// segment 0, jot 5, segment 12, jot 12.
std::vector<TranscriptSection::Entry> TranscriptSection::entries(const std::vector<TranscriptSegment>& segments,
                                                                 const std::vector<MeetingJot>& jots)
{
    std::vector<Entry> result;
    result.reserve(segments.size() + jots.size());
    result.insert(result.end(), segments.begin(), segments.end());
    result.insert(result.end(), jots.begin(), jots.end());
    std::stable_sort(result.begin(), result.end(),
                     [](const Entry& a, const Entry& b) { return entryTime(a) < entryTime(b); });
    return result;
}

void TranscriptSection::setTranscript(const std::vector<TranscriptSegment>& segments,
                                      const std::vector<MeetingJot>& jots)
{
    // The lines are made again from the record each time it changes.
    if (m_entries) {
        // The old column leaves the layout and the screen at once but is destroyed later from the
        // event loop. Clearing the pointer matters for the early return below: the next call must
        // not touch the old widget again.
        layout()->removeWidget(m_entries);
        m_entries->hide();
        m_entries->setParent(nullptr);
        m_entries->deleteLater();
        m_entries = nullptr;
    }
    // Jots alone are enough to show the section, even without a single segment.
    setVisible(!segments.empty() || !jots.empty());
    if (segments.empty() && jots.empty()) {
        return;
    }
    m_entries = new QWidget(this);
    m_entries->setObjectName(QStringLiteral("meetingTranscriptEntries"));
    auto* column = new QVBoxLayout(m_entries);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const Entry& entry : entries(segments, jots)) {
        if (const auto* segment = std::get_if<TranscriptSegment>(&entry)) {
            column->addWidget(makeSegmentEntry(*segment, m_entries));
        } else {
            column->addWidget(new JotEntry(std::get<MeetingJot>(entry), m_entries));
        }
    }
    layout()->addWidget(m_entries);
}

}  // namespace lirva
