/*
 * Checks against the application's real clipboard that text given to the pasteboard class arrives
 * unchanged, both when it is used directly and when an InboxModel copies through it.
 */
#include "Inbox/InboxModel.hpp"
#include "Pasteboard/ClipboardPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(ClipboardPasteboardTest, AWriteIsConfirmedByReadingItBack)
{
    ClipboardPasteboard pasteboard;
    EXPECT_TRUE(pasteboard.setString(QStringLiteral("- [ ] a\n- [x] b")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("- [ ] a\n- [x] b"));
    pasteboard.clearContents();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(ClipboardPasteboardTest, TheInboxCopiesThroughTheClipboard)
{
    InboxModel inbox(std::make_shared<ClipboardPasteboard>());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(inbox.copyAll({InboxItem::make("milk", now, InboxItemType::todo, false)}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("- [ ] milk"));
    EXPECT_FALSE(inbox.itemActionErrorMessage().has_value());
}

}  // namespace
