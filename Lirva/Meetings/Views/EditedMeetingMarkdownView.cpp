/*
 * Draws edited notes as a column of widgets, one for each visible line, with only a small part of
 * Markdown understood. The text is split into lines, an action item section is left out, and each
 * remaining line becomes a heading, bullet, text or gap entry. Headings are plain labels, while
 * bullets and text keep their source line in a property. From that property renderInlineLines
 * makes rich text, once at the end of construction and again at each palette change, because the
 * link colour is written into the HTML.
 */
#include "Meetings/Views/EditedMeetingMarkdownView.hpp"

#include "Meetings/MeetingMarkdown.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace lirva {
namespace {

bool isSpaceOrTab(QChar character)
{
    return character == u' ' || character == u'\t';
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isSpaceOrTab(text[first])) {
        ++first;
    }
    while (end > first && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return text.mid(first, end - first);
}

/// Every character of the newline set breaks a line, so "\r\n" gives an
/// empty line between its two parts.
bool isNewline(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

QStringList splitAtNewlines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (isNewline(text[index])) {
            lines.append(text.mid(start, index - start));
            start = index + 1;
        }
    }
    // The rest is added even when empty: "a\n" gives "a" and an empty line, and an empty text
    // gives one empty line.
    lines.append(text.mid(start));
    return lines;
}

/// A line of the three thematic-break marks only ("---", "* * *"), three at least.
bool isThematicBreak(const QString& line)
{
    // The line must not be empty; escapeBlockSyntax returns before this for an empty one.
    const QChar mark = line[0];
    if (mark != u'-' && mark != u'*' && mark != u'_') {
        return false;
    }
    int marks = 0;
    for (QChar character : line) {
        if (character == mark) {
            ++marks;
        } else if (!isSpaceOrTab(character)) {
            return false;
        }
    }
    // "- - -" counts three marks and is a break, "--" has only two, and "-*-" fails at the second
    // mark.
    return marks >= 3;
}

/// "1. x", "12) x": a number of up to nine digits, then "." or ")" and a
/// space, a tab or the end; the index of that mark, or -1.
qsizetype orderedListMark(const QString& line)
{
    qsizetype digits = 0;
    // Counting may reach ten, which is how a number that is too long is told from one of nine
    // digits. isDigit also accepts digits of other scripts, so the ASCII test is needed beside it.
    while (digits < line.size() && digits < 10 && line[digits].isDigit() && line[digits].unicode() < 0x80) {
        ++digits;
    }
    // A line that is only a number, such as "2024", has no mark after it and is refused here.
    if (digits == 0 || digits > 9 || digits >= line.size()) {
        return -1;
    }
    if (line[digits] != u'.' && line[digits] != u')') {
        return -1;
    }
    if (digits + 1 < line.size() && !isSpaceOrTab(line[digits + 1])) {
        return -1;
    }
    return digits;
}

/// "[label]: destination" would vanish as a link reference definition.
bool isLinkReferenceDefinition(const QString& line)
{
    if (!line.startsWith(u'[')) {
        return false;
    }
    const qsizetype closing = line.indexOf(u']');
    // The label needs at least one character, so "[]: x" does not count.
    return closing > 1 && closing + 1 < line.size() && line[closing + 1] == u':';
}

/// The line with whatever would open a block escaped, so that the Markdown
/// reader sees one paragraph of inline text with the marks as they are.
QString escapeBlockSyntax(const QString& line)
{
    // Trimming matters beyond looks: a bullet's text may still begin with spaces, and four of them
    // would open a code block.
    const QString text = trimSpacesAndTabs(line);
    if (text.isEmpty()) {
        return text;
    }
    const QChar first = text[0];
    // The character after the mark decides: "* x" and a lone "*" are list items, while "**bold**"
    // is not and keeps its emphasis.
    const bool listMarker =
        (first == u'-' || first == u'+' || first == u'*') && (text.size() == 1 || isSpaceOrTab(text[1]));
    if (first == u'#' || first == u'>' || listMarker || isThematicBreak(text) || text.startsWith(QStringLiteral("```"))
        || text.startsWith(QStringLiteral("~~~")) || isLinkReferenceDefinition(text)) {
        // One backslash before the first character is enough: "# x" becomes "\# x" and reads as
        // text.
        return u'\\' + text;
    }
    if (const qsizetype mark = orderedListMark(text); mark >= 0) {
        // A backslash before a digit would itself be shown, so it goes before the mark: "12) x"
        // becomes "12\) x".
        return text.left(mark) + u'\\' + text.mid(mark);
    }
    return text;
}

QLabel* makeLabel(const QString& text, Qt::TextFormat format, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    label->setWordWrap(true);
    label->setText(text);
    label->setTextInteractionFlags(format == Qt::RichText ? Qt::TextBrowserInteraction : Qt::TextSelectableByMouse);
    // Only rich text labels can hold links, and a click on one opens it outside the application.
    label->setOpenExternalLinks(format == Qt::RichText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

/// The property that keeps an inline label's line, to draw it again.
constexpr const char* inlineLineProperty = "markdownSource";

QLabel* makeInlineLabel(const QString& line, QWidget* parent)
{
    auto* label = makeLabel(QString(), Qt::RichText, parent);
    WindowStyle::apply(label, TextStyle::body);
    // The label stays empty here; renderInlineLines fills it from this property.
    label->setProperty(inlineLineProperty, line);
    return label;
}

/// The desktop's blue, as links are drawn.
QColor systemLinkColor(const QPalette& palette)
{
    return ColorPalette::appearance(palette) == ColorPalette::Appearance::dark ? QColor(10, 132, 255)
                                                                               : QColor(0, 122, 255);
}

}  // namespace

EditedMeetingMarkdownView::EditedMeetingMarkdownView(const QString& markdown, QWidget* parent)
    : QWidget(parent)
    , m_markdown(markdown)
{
    setObjectName(QStringLiteral("meetingEditedNotes"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    for (const Entry& entry : entries(markdown)) {
        switch (entry.kind) {
        case Entry::Kind::heading:
        case Entry::Kind::subheading: {
            auto* label = makeLabel(entry.text, Qt::PlainText, this);
            if (entry.kind == Entry::Kind::heading) {
                WindowStyle::apply(label, TextStyle::headline);
            } else {
                WindowStyle::apply(label, TextStyle::callout, QFont::DemiBold);
            }
            label->setContentsMargins(0, 4, 0, 0);
            label->setProperty("markdownLine", QStringLiteral("heading"));
            column->addWidget(label);
            break;
        }
        case Entry::Kind::bullet: {
            auto* row = new QWidget(this);
            row->setProperty("markdownLine", QStringLiteral("bullet"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            auto* dot = makeLabel(QStringLiteral("\u2022"), Qt::PlainText, row);
            WindowStyle::apply(dot, TextStyle::body);
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            layout->addWidget(dot, 0, Qt::AlignTop);
            // The bullet's text takes all the spare width, and both parts sit at the top, so the
            // dot stays beside the first line when the text wraps.
            layout->addWidget(makeInlineLabel(entry.text, row), 1, Qt::AlignTop);
            column->addWidget(row);
            break;
        }
        case Entry::Kind::text: {
            QLabel* label = makeInlineLabel(entry.text, this);
            label->setProperty("markdownLine", QStringLiteral("text"));
            column->addWidget(label);
            break;
        }
        case Entry::Kind::gap: {
            auto* gap = new QWidget(this);
            gap->setProperty("markdownLine", QStringLiteral("gap"));
            gap->setFixedHeight(2);
            column->addWidget(gap);
            break;
        }
        }
    }
    // Comes last because it looks for labels among the view's children, which must all exist by
    // then.
    renderInlineLines();
}

void EditedMeetingMarkdownView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        renderInlineLines();
    }
    QWidget::changeEvent(event);
}

void EditedMeetingMarkdownView::renderInlineLines()
{
    const QColor link = systemLinkColor(palette());
    // The search goes through all levels, so it also reaches the labels inside bullet rows.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QVariant line = label->property(inlineLineProperty);
        // Headings and bullet dots never got the property; theirs is invalid and they are skipped.
        if (line.isValid()) {
            label->setText(inlineRichText(line.toString(), label->font(), link));
        }
    }
}

QStringList EditedMeetingMarkdownView::visibleLines(const QString& markdown)
{
    const QStringList lines = splitAtNewlines(markdown);
    // Without a parsed item nothing is cut, so an "Action Items" heading and any loose text under
    // it stay visible.
    if (actionItemsFromMarkdown(markdown).empty()) {
        return lines;
    }
    QStringList visible;
    bool inActionItems = false;
    for (const QString& line : lines) {
        const QString trimmed = trimSpacesAndTabs(line);
        // Any line starting with "#" counts as a heading here, whatever its level and even without
        // a space after the marks.
        if (trimmed.startsWith(u'#')) {
            qsizetype hashes = 0;
            while (hashes < trimmed.size() && trimmed[hashes] == u'#') {
                ++hashes;
            }
            const QString heading = trimSpacesAndTabs(trimmed.mid(hashes));
            // Set anew at each heading, so the next different one ends the hidden part. From "#
            // Notes", "a", "## action items", "- b", "# Next", "c" only the third and fourth lines
            // go.
            inActionItems = heading.compare(QStringLiteral("Action Items"), Qt::CaseInsensitive) == 0;
            if (inActionItems) {
                continue;
            }
        } else if (inActionItems) {
            continue;
        }
        visible.append(line);
    }
    return visible;
}

std::vector<EditedMeetingMarkdownView::Entry> EditedMeetingMarkdownView::entries(const QString& markdown)
{
    std::vector<Entry> result;
    for (const QString& line : visibleLines(markdown)) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (trimmed.startsWith(QStringLiteral("## "))) {
            result.push_back({Entry::Kind::subheading, trimmed.mid(3)});
        } else if (trimmed.startsWith(QStringLiteral("# "))) {
            result.push_back({Entry::Kind::heading, trimmed.mid(2)});
        } else if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* "))) {
            result.push_back({Entry::Kind::bullet, trimmed.mid(2)});
        } else if (!trimmed.isEmpty()) {
            // Deeper headings such as "### x" match no prefix above and land here; escaping later
            // shows them with their marks.
            result.push_back({Entry::Kind::text, trimmed});
        } else {
            result.push_back({Entry::Kind::gap, QString()});
        }
    }
    return result;
}

QString EditedMeetingMarkdownView::inlineRichText(const QString& line, const QFont& font, const QColor& linkColor)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    // The line is escaped first so that it stays a single paragraph, and tags in it are not read
    // as HTML.
    document.setMarkdown(escapeBlockSyntax(line),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                         | QTextDocument::MarkdownNoHTML));
    // Links take the given colour in place of the reader's fixed one.
    std::vector<std::pair<int, int>> links;
    // Links are gathered before any is changed, as a new format can split or join the fragments
    // this loop walks over.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                links.emplace_back(fragment.fragment().position(), fragment.fragment().length());
            }
        }
    }
    QTextCursor cursor(&document);
    // Formatting moves no text, so the stored positions stay right from one link to the next.
    for (const auto& [position, length] : links) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(linkColor);
        // Only the foreground is set in the merged format, so the link target and any bold or
        // italic remain.
        cursor.mergeCharFormat(format);
    }
    return document.toHtml();
}

}  // namespace lirva
