#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QColor;
class QFont;

namespace lirva {

/// The user's edited notes, drawn line by line from their Markdown: "# " and
/// "## " lines as headings (verbatim), "- " and "* " lines as bullets, other
/// lines as text with inline Markdown (emphasis, strong, code, links,
/// strikethrough), and a blank line as a small gap. Block syntax beyond that
/// has no meaning: "### x", "1. x" and "> x" stay plain lines with their
/// marks. The "Action Items" section is left out when items can be read from
/// it, as the detail lists them on their own.
class EditedMeetingMarkdownView : public QWidget {
    Q_OBJECT

public:
    /// How one visible line is drawn.
    struct Entry {
        enum class Kind { heading, subheading, bullet, text, gap };
        Kind kind = Kind::text;
        /// The heading's words, the bullet's text or the line; empty for a gap.
        QString text;

        bool operator==(const Entry&) const = default;
    };

    explicit EditedMeetingMarkdownView(const QString& markdown, QWidget* parent = nullptr);

    const QString& markdown() const { return m_markdown; }

    /// The lines shown: every line, or, when the text names action items,
    /// every line but the "Action Items" sections (heading to next heading).
    static QStringList visibleLines(const QString& markdown);
    /// The visible lines, each as it is drawn.
    static std::vector<Entry> entries(const QString& markdown);
    /// One line's inline Markdown as rich text in `font`, links in
    /// `linkColor`; no block syntax is read, and no HTML of the line's own is
    /// let through.
    static QString inlineRichText(const QString& line, const QFont& font, const QColor& linkColor);

protected:
    void changeEvent(QEvent* event) override;

private:
    /// Draws the inline lines again, with the links in the palette's colour.
    void renderInlineLines();

    QString m_markdown;
};

}  // namespace lirva
