// Edited notes drawn line by line: which lines show, how each is drawn, and
// what the inline Markdown of a line becomes.

#include "Meetings/Views/EditedMeetingMarkdownView.hpp"

#include "Window/Views/WindowStyle.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Entry = EditedMeetingMarkdownView::Entry;
using Kind = Entry::Kind;

/// The rich text of one line, read back as a document.
struct InlineLine {
    // Parses the produced HTML back into a document, so the tests check resulting text and formats
    // and do not depend on the exact markup.
    explicit InlineLine(const QString& line)
    {
        document.setHtml(EditedMeetingMarkdownView::inlineRichText(line, WindowStyle::font(TextStyle::body), linkColor));
    }

    QString plainText() const { return document.toPlainText(); }
    /// The format of the first character of `word`.
    QTextCharFormat formatOf(const QString& word) const
    {
        // A cursor's charFormat() describes the character before its position, so the cursor is
        // set one past the word's start. For a word found at index 7 it stands at 8 and reads
        // character 7; left at 7 it would report the format of the character before the word.
        QTextCursor cursor = document.find(word);
        EXPECT_FALSE(cursor.isNull()) << word.toStdString();
        cursor.setPosition(cursor.selectionStart() + 1);
        return cursor.charFormat();
    }

    static inline const QColor linkColor{0, 122, 255};
    QTextDocument document;
};

TEST(EditedMeetingMarkdownView, HidesTheActionItemsSectionOnlyWhenItNamesItems)
{
    // The section runs from its heading to the next heading, so the blank line after the item is
    // hidden with it. The blank line before the heading stays, which is why exactly one gap is
    // expected between "We met." and "Next".
    const QString withItem = QStringLiteral(
        "## Summary\nWe met.\n\n## Action Items\n- [ ] Send invites (Dana)\n\n## Next\n- Review");
    EXPECT_EQ(EditedMeetingMarkdownView::entries(withItem),
              (std::vector<Entry>{{Kind::subheading, "Summary"},
                                  {Kind::text, "We met."},
                                  {Kind::gap, ""},
                                  {Kind::subheading, "Next"},
                                  {Kind::bullet, "Review"}}));

    // With no item under the heading the section is kept whole, heading and blank lines included,
    // so the visible lines equal a plain split of the text.
    const QString withoutItem = QStringLiteral("## Summary\nWe met.\n\n## Action Items\n\n## Next\n- Review");
    EXPECT_EQ(EditedMeetingMarkdownView::visibleLines(withoutItem), withoutItem.split(u'\n'));

    struct Case {
        const char* heading;
        bool hides;
    };
    // The heading matches in either case, with spaces around it and without a space after the
    // hashes. A colon or a further word makes it an ordinary heading, and its task line then stays
    // visible.
    for (const Case& row : {Case{"# action items", true}, Case{"###Action Items", true}, Case{"  ## ACTION ITEMS  ", true},
                            Case{"## Action Items:", false}, Case{"## Action Items today", false}}) {
        SCOPED_TRACE(row.heading);
        const QString text = QStringLiteral("Intro\n%1\n- [ ] Task\n\n# Later\nEnd")
                                 .arg(QString::fromUtf8(row.heading));
        // Another section names the items when this heading does not open one.
        const QString markdown = row.hides ? text : text + QStringLiteral("\n## Action Items\n- Other");
        // In the rows that do not match, the appended section is the one that goes, so "- Other"
        // is missing while "- [ ] Task" remains. In the matching rows the hidden part must stop at
        // "# Later".
        const QStringList visible = EditedMeetingMarkdownView::visibleLines(markdown);
        EXPECT_EQ(visible.contains(QStringLiteral("- [ ] Task")), !row.hides);
        EXPECT_EQ(visible.contains(QString::fromUtf8(row.heading)), !row.hides);
        EXPECT_TRUE(visible.contains(QStringLiteral("# Later")));
        EXPECT_TRUE(visible.contains(QStringLiteral("End")));
        EXPECT_FALSE(visible.contains(QStringLiteral("- Other")));
    }
}

TEST(EditedMeetingMarkdownView, EveryNewlineCharacterBreaksALine)
{
    // The carriage return and the line feed each break a line, so "\r\n" leaves an empty line
    // between "a" and "b". The Unicode line separator breaks one as well, which gives four lines
    // in all.
    EXPECT_EQ(EditedMeetingMarkdownView::visibleLines(QStringLiteral("a\r\nb\u2028c")),
              QStringList({"a", "", "b", "c"}));
}

TEST(EditedMeetingMarkdownView, LineRulesGoByTheTrimmedLine)
{
    struct Case {
        const char* line;
        Entry entry;
    };
    // Only one or two hashes followed by a space make a heading, and inline marks stay in the
    // entry's text. Three hashes, numbers and quotes fall through to text with their marks kept,
    // and a line of mere whitespace becomes a gap with empty text.
    const std::vector<Case> cases = {
        {"## Plan", {Kind::subheading, "Plan"}},
        {"\t# **Big** Title ", {Kind::heading, "**Big** Title"}},
        {"   * a **bold** word", {Kind::bullet, "a **bold** word"}},
        {"- item", {Kind::bullet, "item"}},
        {"### Third level", {Kind::text, "### Third level"}},
        {"1. First", {Kind::text, "1. First"}},
        {"> quoted", {Kind::text, "> quoted"}},
        {"#NoSpace", {Kind::text, "#NoSpace"}},
        {" \t ", {Kind::gap, ""}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(EditedMeetingMarkdownView::entries(QString::fromUtf8(row.line)), std::vector<Entry>{row.entry});
    }
}

TEST(EditedMeetingMarkdownView, InlineMarkdownRendersButBlockSyntaxStaysPlain)
{
    struct Case {
        const char* line;
        const char* plain;
    };
    // Lines that would open a block keep their marks as text.
    for (const Case& row : {Case{"### x", "### x"}, Case{"1. x", "1. x"}, Case{"12) x", "12) x"}, Case{"> x", "> x"},
                            Case{"+ x", "+ x"}, Case{"---", "---"}, Case{"```", "```"}, Case{"[a]: b", "[a]: b"},
                            Case{"<div>hi</div>", "<div>hi</div>"}, Case{"    indented", "indented"}}) {
        SCOPED_TRACE(row.line);
        // Plain text alone would not show how the line was parsed, so the block count, list and
        // heading level are checked too. The indented line loses its leading spaces but must not
        // turn into a block of another kind.
        InlineLine rendered(QString::fromUtf8(row.line));
        EXPECT_EQ(rendered.plainText(), QString::fromUtf8(row.plain));
        EXPECT_EQ(rendered.document.blockCount(), 1);
        EXPECT_FALSE(rendered.document.firstBlock().textList());
        EXPECT_EQ(rendered.document.firstBlock().blockFormat().headingLevel(), 0);
    }

    InlineLine rendered(QStringLiteral("**strong** *soft* `code` ~~gone~~ [site](https://example.com)"));
    EXPECT_EQ(rendered.plainText(), "strong soft code gone site");
    EXPECT_GE(rendered.formatOf("strong").fontWeight(), QFont::Bold);
    EXPECT_TRUE(rendered.formatOf("soft").fontItalic());
    // Checks that the bold of the neighbouring word does not carry over into the emphasised one.
    EXPECT_FALSE(rendered.formatOf("soft").fontWeight() >= QFont::Bold);
    // The format holds a list of families, so it is enough that the system's fixed font is among
    // them.
    EXPECT_TRUE(rendered.formatOf("code").fontFamilies().toStringList().contains(
        QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));
    EXPECT_TRUE(rendered.formatOf("gone").fontStrikeOut());
    EXPECT_EQ(rendered.formatOf("site").anchorHref(), "https://example.com");
    EXPECT_EQ(rendered.formatOf("site").foreground().color(), InlineLine::linkColor);
    // Emphasis at the start of a line is emphasis, not a list.
    EXPECT_EQ(InlineLine(QStringLiteral("*soft* start")).plainText(), "soft start");
}

TEST(EditedMeetingMarkdownView, DrawsBulletsWithInlineMarkdownAndHeadingsVerbatim)
{
    EditedMeetingMarkdownView view(QStringLiteral("# A **loud** title\n  * a **bold** word\n\nplain"));
    const auto labels = view.findChildren<QLabel*>();
    // The four labels are the title, the bullet sign, the bullet's text and the plain line. The
    // blank line adds no label, so the indices below hold only while gaps are drawn by another
    // kind of widget.
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels[0]->text(), "A **loud** title");
    EXPECT_EQ(labels[1]->text(), "\u2022");
    EXPECT_EQ(labels[2]->textFormat(), Qt::RichText);
    QTextDocument bullet;
    bullet.setHtml(labels[2]->text());
    EXPECT_EQ(bullet.toPlainText(), "a bold word");
    QTextCursor bold = bullet.find(QStringLiteral("bold"));
    // One past the start again, so that the format read is that of the "b" in "bold".
    bold.setPosition(bold.selectionStart() + 1);
    EXPECT_GE(bold.charFormat().fontWeight(), QFont::Bold);
    const auto gaps = view.findChildren<QWidget*>();
    int gapCount = 0;
    for (QWidget* widget : gaps) {
        // Gaps are recognised by this dynamic property. A widget without it yields an empty string
        // and is passed over.
        if (widget->property("markdownLine").toString() == QStringLiteral("gap")) {
            ++gapCount;
            EXPECT_EQ(widget->maximumHeight(), 2);
        }
    }
    EXPECT_EQ(gapCount, 1);
}

}  // namespace
