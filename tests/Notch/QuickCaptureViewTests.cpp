// The capture field on its own: the chip and the placeholder, the caption
// line, Return, Escape and the focus reports.

#include "Inbox/Views/QuickCaptureView.hpp"

#include "ControllerFixture.hpp"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using lirva::test::waitUntil;

namespace {

// Plays the owner of the view: it keeps the text and the meeting flag, and records each callback.
// The views' lambdas hold this Host's address, so it must stay in place and outlive them; the
// tests declare it first, which destroys it last.
struct Host {
    QString text;
    bool targetsMeeting = false;
    int submits = 0;
    int cancels = 0;
    std::vector<bool> focusChanges;

    std::unique_ptr<QuickCaptureView> make(bool withMeeting, std::optional<QString> message = std::nullopt)
    {
        // Left empty, the binding tells the view that there is no meeting to add to, which is not
        // the same as a meeting whose flag is false.
        std::optional<QuickCaptureView::Binding<bool>> meeting;
        if (withMeeting) {
            meeting = QuickCaptureView::Binding<bool>{[this] { return targetsMeeting; },
                                                      [this](const bool& value) { targetsMeeting = value; }};
        }
        return std::make_unique<QuickCaptureView>(
            QuickCaptureView::Binding<QString>{[this] { return text; }, [this](const QString& value) { text = value; }},
            meeting, message, [this] { ++submits; }, [this] { ++cancels; },
            [this](bool focused) { focusChanges.push_back(focused); });
    }
};

// Returns the first label in the view, or null if it has none. Object names can't find the
// caption, because its name changes between empty and quickCaptureMessage with what it shows. A
// label added ahead of it in the view would be returned instead.
QLabel* caption(QuickCaptureView& view)
{
    for (auto* label : view.findChildren<QLabel*>()) {
        return label;
    }
    return nullptr;
}

TEST(QuickCaptureViewTest, TheChipAndThePlaceholderFollowTheMeetingBinding)
{
    Host host;
    auto plain = host.make(false);
    plain->show();
    EXPECT_FALSE(plain->findChild<QWidget*>(QStringLiteral("quickCaptureMeetingChip"))->isVisibleTo(plain.get()));
    auto* field = plain->findChild<QLineEdit*>(QStringLiteral("quickCaptureField"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Capture a thought\u2026"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Capture a thought"));

    auto meeting = host.make(true);
    meeting->show();
    auto* chip = meeting->findChild<QAbstractButton*>(QStringLiteral("quickCaptureMeetingChip"));
    ASSERT_TRUE(chip->isVisibleTo(meeting.get()));
    EXPECT_FALSE(chip->isChecked());
    EXPECT_EQ(chip->toolTip(),
              QStringLiteral("Add this to the meeting's notes. A todo, idea, or note prefix still saves to Inbox."));
    auto* meetingField = meeting->findChild<QLineEdit*>(QStringLiteral("quickCaptureField"));
    EXPECT_EQ(meetingField->placeholderText(), QStringLiteral("Capture a thought\u2026"));
    chip->click();
    EXPECT_TRUE(host.targetsMeeting);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_EQ(meetingField->placeholderText(), QStringLiteral("Add a meeting note\u2026"));
}

TEST(QuickCaptureViewTest, TheCaptionShowsTheHintTheHostsMessageOrTheEmptyTextMessage)
{
    Host host;
    auto view = host.make(false);
    EXPECT_EQ(caption(*view)->text(), QStringLiteral("Return to save \u00B7 Esc to cancel"));
    EXPECT_TRUE(caption(*view)->objectName().isEmpty());

    auto* field = view->findChild<QLineEdit*>(QStringLiteral("quickCaptureField"));
    // With the text empty and no message from the host, Return both reports a submission and makes
    // the caption explain what is needed.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(host.submits, 1) << "an empty field still submits";
    EXPECT_TRUE(view->didAttemptSubmission());
    EXPECT_EQ(caption(*view)->objectName(), QStringLiteral("quickCaptureMessage"));
    EXPECT_EQ(caption(*view)->text(), QStringLiteral("Enter a thought after the optional todo, idea, or note prefix."));

    auto withMessage = host.make(false, QStringLiteral("The inbox is still starting. Try again."));
    EXPECT_EQ(caption(*withMessage)->text(), QStringLiteral("The inbox is still starting. Try again."));
    EXPECT_EQ(caption(*withMessage)->objectName(), QStringLiteral("quickCaptureMessage"));

    // Both views share the host, but this field belongs to the first one. Escape leaves it usable:
    // the letters typed next still reach the host.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(host.cancels, 1) << "an empty field still cancels";
    QTest::keyClicks(field, QStringLiteral("ok"));
    EXPECT_EQ(host.text, QStringLiteral("ok"));
}

TEST(QuickCaptureViewTest, TheFieldTakesTheKeyboardOneTurnLaterAndReportsLeaving)
{
    Host host;
    QWidget window;
    // Declared after the window that becomes its parent, so the unique_ptr deletes the view first
    // and the window no longer has it as a child to delete.
    auto view = host.make(false);
    view->setParent(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Showing the window may already have produced focus reports. Hiding the view and clearing the
    // list leaves only those of the next show.
    view->hide();
    host.focusChanges.clear();
    view->show();
    EXPECT_FALSE(view->isFocused()) << "not while coming on screen";
    ASSERT_TRUE(waitUntil([&] { return view->isFocused(); }));
    EXPECT_EQ(host.focusChanges, std::vector<bool>{true});
    // Hiding must end with a false report; how many come before it is left open.
    view->hide();
    EXPECT_FALSE(host.focusChanges.empty());
    EXPECT_FALSE(host.focusChanges.back());
}

TEST(QuickCaptureViewTest, APasteLongerThanTheFieldKeepsIsTakenBackWholeAndSaysSo)
{
    // A line edit cuts pasted text at its maximum length without a word.
    Host host;
    host.text = QStringLiteral("todo call");
    auto view = host.make(false);
    view->show();
    auto* field = view->findChild<QLineEdit*>(QStringLiteral("quickCaptureField"));
    field->end(false);
    // The shortest length is one character over the limit by itself, before the nine already in
    // the field are counted.
    for (const qsizetype length : {qsizetype(32768), qsizetype(40000), qsizetype(1) << 20}) {
        QGuiApplication::clipboard()->setText(QString(length, u'x'));
        field->paste();
        EXPECT_EQ(field->text(), QStringLiteral("todo call")) << length;
        EXPECT_EQ(host.text, QStringLiteral("todo call")) << length;
        EXPECT_EQ(caption(*view)->text(),
                  QStringLiteral("Quick capture holds up to 32,767 characters. The longer text was not added."));
        EXPECT_EQ(caption(*view)->objectName(), QStringLiteral("quickCaptureMessage"));
    }
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(host.submits, 1);
    EXPECT_EQ(host.text, QStringLiteral("todo call"));

    // Up to the limit the text is kept whole, and the message goes.
    field->selectAll();
    // The selection is replaced, so the result is exactly 32,767 characters; appended to the nine
    // it would be 32,776 and too long.
    QGuiApplication::clipboard()->setText(QString(32767, u'y'));
    field->paste();
    EXPECT_EQ(host.text, QString(32767, u'y'));
    // The Return above still counts as an attempted submission, so the caption goes back to that
    // message and not to the hint.
    EXPECT_EQ(caption(*view)->text(), QStringLiteral("Enter a thought after the optional todo, idea, or note prefix."));
}

}  // namespace
