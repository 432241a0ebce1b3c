// Every coloured text of the window against what it is drawn on, in the
// light and the dark appearance: captions by role on the page and on a card,
// the meeting state badges on their own tint in a resting and a pressed row,
// a destructive button at rest and hovered, the jots' label in a transcript,
// the placeholders of both kinds of text field, and a destructive menu
// action plain and highlighted; in the notch panel, the media tab's album
// line and the red "End Session" confirmation at rest and hovered. Small text
// needs 4.5:1 (WCAG 1.4.3). The backgrounds are read from the widgets as they
// draw, the text colours from their palettes.

#include "../Notch/FocusSurfaceFixture.hpp"

#include "Inbox/InboxItem.hpp"
#include "Inbox/Views/InboxItemRow.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Meetings/Views/MeetingStateBadge.hpp"
#include "Meetings/Views/TranscriptSection.hpp"
#include "Window/Views/ActionMenu.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SurfaceCard.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QUuid>

#include "WindowFixture.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace lirva;

namespace {

constexpr qreal smallTextContrast = 4.5;

const char* name(ColorPalette::Appearance appearance)
{
    return appearance == ColorPalette::Appearance::dark ? "dark" : "light";
}

std::string describe(const QColor& color)
{
    std::ostringstream text;
    text << '(' << color.red() << ", " << color.green() << ", " << color.blue();
    if (color.alpha() != 255) {
        text << " at " << color.alphaF();
    }
    text << ')';
    return text.str();
}

class TextContrastTest : public ::testing::TestWithParam<ColorPalette::Appearance> {
protected:
    TextContrastTest()
    {
        page.setPalette(WindowStyle::windowPalette(GetParam()));
        page.setAutoFillBackground(true);
        page.resize(640, 120);
    }

    /// The page as it draws, with what it holds.
    QImage drawn()
    {
        QApplication::processEvents();
        return page.grab().toImage();
    }

    /// The page's pixel at `point` of `widget`.
    static QColor pixelOf(const QImage& image, const QWidget* widget, QPoint point)
    {
        return image.pixelColor(widget->mapTo(widget->window(), point));
    }

    /// Fails when `text`, laid over `background` as it shows, reads at less
    /// than 4.5:1 against it.
    void expectReadable(const std::string& what, const QColor& text, const QColor& background)
    {
        const QColor shown = ColorPalette::over(text, background);
        const qreal ratio = ColorPalette::contrastRatio(shown, background);
        EXPECT_GE(ratio, smallTextContrast) << name(GetParam()) << ": " << what << ", " << describe(text) << " on "
                                            << describe(background) << ", " << ratio << ":1";
    }

    QColor windowColor() const { return page.palette().color(QPalette::Window); }

    QWidget page;
};

TEST_P(TextContrastTest, CaptionsOfEachRoleOnThePageAndOnACard)
{
    auto* card = new SurfaceCard(new QWidget(), &page);
    card->setGeometry(10, 10, 300, 80);
    const QImage image = drawn();
    const QColor cardColor = pixelOf(image, card, card->rect().center());
    for (const auto& [role, what] :
         {std::pair{TextRole::primary, "primary"}, std::pair{TextRole::secondary, "secondary"},
          std::pair{TextRole::accent, "accent"}, std::pair{TextRole::destructive, "destructive"}}) {
        QLabel label(QStringLiteral("Caption"), &page);
        WindowStyle::apply(&label, TextStyle::caption, role);
        const QColor text = label.palette().color(QPalette::WindowText);
        expectReadable(std::string(what) + " caption on the page", text, windowColor());
        expectReadable(std::string(what) + " caption on a card", text, cardColor);
    }
}

TEST_P(TextContrastTest, MeetingStateBadgesOnTheirTintInARestingAndAPressedRow)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const MeetingState state : {MeetingState::recording, MeetingState::finishingTranscript, MeetingState::ready,
                                     MeetingState::transcriptOnly, MeetingState::failed}) {
        auto meeting = Meeting::make(QUuid::createUuid(), QStringLiteral("Launch sync"), std::nullopt,
                                     QStringLiteral("Zoom"), now.addSecs(-600), state, false);
        meeting->endedAt = now.addSecs(-60);
        MeetingRow row(meeting, now, &page);
        row.setGeometry(0, 0, page.width(), row.sizeHint().height());
        row.show();
        for (const bool pressed : {false, true}) {
            row.setDown(pressed);
            const QImage image = drawn();
            const MeetingStateBadge* badge = row.badge();
            // Inside the capsule, clear of its label.
            const QColor tint = pixelOf(image, badge, QPoint(3, badge->height() / 2));
            const std::string what = "the \"" + badge->text().toStdString() + "\" badge in a "
                                     + (pressed ? "pressed" : "resting") + " row";
            EXPECT_NE(tint.rgb(), pixelOf(image, &row, QPoint(1, row.height() / 2)).rgb()) << what << " has a tint";
            expectReadable(what, badge->color(), tint);
        }
    }
}

TEST_P(TextContrastTest, ADestructiveButtonAtRestAndHovered)
{
    WindowButton button(QStringLiteral("Delete All Meetings\u2026"), WindowButton::Kind::bordered, &page);
    button.setTextRole(TextRole::destructive);
    button.setControlSize(WindowButton::ControlSize::small);
    button.setGeometry(QRect(QPoint(10, 10), button.sizeHint()));
    button.show();
    const QColor text = WindowStyle::color(WindowStyle::enabledColors(&button), button.textRole());
    expectReadable("\"Delete All Meetings\u2026\" at rest", text,
                   pixelOf(drawn(), &button, QPoint(4, button.height() / 2)));
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&button, &enter);
    expectReadable("\"Delete All Meetings\u2026\" hovered", text,
                   pixelOf(drawn(), &button, QPoint(4, button.height() / 2)));
}

TEST_P(TextContrastTest, TheJotsLabelInATranscript)
{
    TranscriptSection transcript(&page);
    transcript.setTranscript({}, {MeetingJot{QStringLiteral("Ask about pricing"), 12}});
    transcript.setGeometry(0, 0, page.width(), page.height());
    transcript.show();
    drawn();
    const QLabel* label = nullptr;
    for (const QLabel* candidate : transcript.findChildren<QLabel*>(QStringLiteral("meetingTranscriptSpeaker"))) {
        if (candidate->text() == QStringLiteral("Your note")) {
            label = candidate;
        }
    }
    ASSERT_NE(label, nullptr);
    expectReadable("\"Your note\"", label->palette().color(QPalette::WindowText), windowColor());
}

TEST_P(TextContrastTest, ThePlaceholdersOfBothKindsOfTextField)
{
    QLineEdit field(&page);
    field.setPlaceholderText(QStringLiteral("Write portfolio case study"));
    WindowStyle::styleTextField(&field);
    field.setGeometry(10, 10, 400, 34);
    QLineEdit inlineField(&page);
    inlineField.setPlaceholderText(QStringLiteral("Meeting title"));
    WindowStyle::styleInlineField(&inlineField);
    inlineField.setGeometry(10, 60, 400, 30);
    field.show();
    inlineField.show();
    const QImage image = drawn();
    // Past the placeholder's end, inside the field's own fill.
    expectReadable("a text field's placeholder", field.palette().color(QPalette::PlaceholderText),
                   pixelOf(image, &field, QPoint(field.width() - 8, field.height() / 2)));
    expectReadable("an inline field's placeholder", inlineField.palette().color(QPalette::PlaceholderText),
                   pixelOf(image, &inlineField, QPoint(inlineField.width() - 8, inlineField.height() / 2)));
}

TEST_P(TextContrastTest, ADestructiveMenuActionPlainAndHighlighted)
{
    ActionMenu menu;
    menu.setPalette(WindowStyle::windowPalette(GetParam()));
    menu.addAction(QStringLiteral("Copy"));
    QAction* remove = menu.addDestructiveAction(QStringLiteral("Delete"));
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QRect row = menu.actionGeometry(remove);
    const QPoint clear(row.right() - 3, row.center().y());
    const QColor red = WindowStyle::color(menu.palette(), TextRole::destructive);
    expectReadable("a destructive menu action", red, menu.grab().toImage().pixelColor(clear));
    menu.setActiveAction(remove);
    // Highlighted, the action is white on its fill.
    expectReadable("a highlighted destructive menu action", Qt::white, menu.grab().toImage().pixelColor(clear));
}

/// Rows over a controller and a real store file.
class RowTextContrastTest : public TextContrastTest, protected test::WindowFixture {};

TEST_P(RowTextContrastTest, AnInboxRowsDateAtRestAndHovered)
{
    makeController();
    auto item = addItem(QStringLiteral("Call the venue"), InboxItemType::todo);
    InboxItemRow row(*controller, item, &page);
    row.setGeometry(0, 0, page.width(), row.sizeHint().height());
    row.show();
    const QLabel* date = row.dateLabel();
    const QColor text = date->palette().color(QPalette::WindowText);
    // Beside the date, inside the row's own fill.
    const QPoint beside(date->width() + 4, date->height() / 2);
    expectReadable("an inbox row's date", text, pixelOf(drawn(), date, beside));
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    row.setAttribute(Qt::WA_UnderMouse, true);
    QCoreApplication::sendEvent(&row, &enter);
    expectReadable("a hovered inbox row's date", text, pixelOf(drawn(), date, beside));
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, RowTextContrastTest,
                         ::testing::Values(ColorPalette::Appearance::light, ColorPalette::Appearance::dark),
                         [](const auto& info) { return std::string(name(info.param)); });

INSTANTIATE_TEST_SUITE_P(BothAppearances, TextContrastTest,
                         ::testing::Values(ColorPalette::Appearance::light, ColorPalette::Appearance::dark),
                         [](const auto& info) { return std::string(name(info.param)); });

/// The notch panel as it shows, black whatever the desktop's appearance.
class PanelTextContrastTest : public ::testing::Test, protected test::FocusSurfaceFixture {
protected:
    void expectReadable(const std::string& what, const QColor& text, const QColor& background)
    {
        const QColor shown = ColorPalette::over(text, background);
        const qreal ratio = ColorPalette::contrastRatio(shown, background);
        EXPECT_GE(ratio, smallTextContrast)
            << what << ", " << describe(text) << " on " << describe(background) << ", " << ratio << ":1";
    }

    /// The panel's pixel at `point` of `widget`.
    QColor pixelOf(const QWidget* widget, QPoint point)
    {
        QCoreApplication::processEvents();
        return window().grab().toImage().pixelColor(widget->mapTo(&window(), point));
    }
};

TEST_F(PanelTextContrastTest, TheMediaTabsAlbumLine)
{
    playMusic(AppleMusicPlaybackState::playing);
    start();
    controller->selectExpandedTab(ExpandedNotchTab::media, false);
    ASSERT_TRUE(settle());
    auto* album = shown<QLabel>(QStringLiteral("notchMediaAlbum"));
    ASSERT_TRUE(album);
    ASSERT_EQ(album->text(), QStringLiteral("Album"));
    // Past the line's end, on the surface behind it.
    expectReadable("the album line", album->palette().color(QPalette::WindowText),
                   pixelOf(album, QPoint(album->width() - 2, album->height() / 2)));
}

TEST_F(PanelTextContrastTest, TheRedEndSessionConfirmationAtRestAndHovered)
{
    start();
    startSession(QStringLiteral("Reading"), 25);
    controller->selectExpandedTab(ExpandedNotchTab::focus, false);
    ASSERT_TRUE(settle());
    shown<QAbstractButton>(QStringLiteral("endFocusSessionButton"))->click();
    auto* confirm = shown<QAbstractButton>(QStringLiteral("confirmEndFocusSessionButton"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(settle());
    for (const bool hovered : {false, true}) {
        confirm->setAttribute(Qt::WA_UnderMouse, hovered);
        confirm->update();
        const QImage image = confirm->grab().toImage();
        // The title is the lightest the button draws; the fill is at its
        // leading edge, clear of the title and the rounded corners.
        QColor title = Qt::black;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255 && pixel.lightness() > title.lightness()) {
                    title = pixel;
                }
            }
        }
        const QColor fill = image.pixelColor(4, image.height() / 2);
        ASSERT_EQ(fill.alpha(), 255);
        EXPECT_GT(fill.red(), fill.green() + 60) << "the fill is red";
        expectReadable(hovered ? "\"End Session\" hovered" : "\"End Session\" at rest", title, fill);
    }
}

}  // namespace
