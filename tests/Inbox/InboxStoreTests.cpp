/*
 * Tests the rule that splits typed text into a type and a thought, and the store that saves,
 * completes and deletes items. The rule is checked from a table without any storage, while the
 * store tests work on a new database file and count rows through the context the store writes to.
 * Saves are made to fail by failNextSave() or by a small disk that is really full. After such a
 * failure the item and the context must be as they were, so that a later call starts from a sound
 * state.
 */
#include "Inbox/InboxStore.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "SmallDisk.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(InboxCaptureRuleTest, PrefixesTypeTheThought)
{
    using T = InboxItemType;
    struct Case {
        const char* text;
        // No value means there is nothing to save; a capture whose type is empty is a valid
        // thought without a type.
        std::optional<InboxCapture> expected;
    };
    const Case cases[] = {
        {"TODO: buy milk", InboxCapture{"buy milk", T::todo}},
        {"Idea\nline1\nline2", InboxCapture{"line1\nline2", T::idea}},
        {"note :x", InboxCapture{":x", T::note}},
        {"todo::x", InboxCapture{":x", T::todo}},
        {"ToDo   call Bob  ", InboxCapture{"call Bob", T::todo}},
        {"note\u00a0tea", InboxCapture{"tea", T::note}},
        {"idea\r\nbody", InboxCapture{"body", T::idea}},
        {"todos list", InboxCapture{"todos list", std::nullopt}},
        {"todo-list", InboxCapture{"todo-list", std::nullopt}},
        {"to", InboxCapture{"to", std::nullopt}},
        {"  just a thought \n", InboxCapture{"just a thought", std::nullopt}},
        {"T\u0301odo x", InboxCapture{"T\u0301odo x", std::nullopt}},
        {"todo", std::nullopt},
        {"todo:", std::nullopt},
        {"NOTE :  ", InboxCapture{":", T::note}},
        {"   ", std::nullopt},
        {"\n\t\u2028", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseInboxCapture(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

class InboxStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::unique_ptr<ObjectStore> objects =
        std::move(*ObjectStore::open({{&InboxItem::entity()}, folder.filePath("default.store"), false, false}));
    ModelContext& context = objects->mainContext();
    InboxStore store{context};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);

    qint64 count() { return context.fetchCount<InboxItem>().value(); }
};

TEST_F(InboxStoreTest, APrefixWinsOverTheChosenType)
{
    EXPECT_EQ(store.capture("idea: tea", InboxItemType::todo, now).value()->type(), InboxItemType::idea);
    EXPECT_EQ(store.capture("tea", InboxItemType::todo, now).value()->type(), InboxItemType::todo);
    EXPECT_EQ(store.capture("tea", std::nullopt, now).value()->typeRawValue, std::nullopt);
    // A chosen type does not rescue a prefix with no thought after it. The refused capture adds no
    // row, so the count below is 3, not 4.
    auto empty = store.capture("todo:", InboxItemType::note, now);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().description(), QStringLiteral("Enter a thought after the optional todo, idea, or note prefix."));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(store.openItemCount().value(), 3);
}

TEST_F(InboxStoreTest, FailedSavesAreRolledBack)
{
    auto kept = store.capture("keep me", std::nullopt, now).value();

    context.failNextSave();
    auto failed = store.capture("lost", std::nullopt, now);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(), QStringLiteral("Lirva could not save the inbox change. Try again."));
    EXPECT_EQ(count(), 1);
    // Without the rollback the lost item would stay pending and could be written by the next
    // successful save.
    EXPECT_FALSE(context.hasChanges());

    // failNextSave() covers a single save, so it is set again before each call that must fail.
    context.failNextSave();
    EXPECT_FALSE(store.setCompleted(kept, true).has_value());
    EXPECT_FALSE(kept->isCompleted);

    context.failNextSave();
    EXPECT_FALSE(store.remove(kept).has_value());
    EXPECT_EQ(count(), 1);
    // After the failed delete the item still belongs to the context, which the calls below rely
    // on.
    EXPECT_EQ(kept->modelContext(), &context);

    ASSERT_TRUE(store.setCompleted(kept, true).has_value());
    EXPECT_EQ(store.openItemCount().value(), 0);
    ASSERT_TRUE(store.remove(kept).has_value());
    EXPECT_EQ(count(), 0);
}

TEST(InboxStoreOnAFullDiskTest, SavesRefusedForWantOfRoomSaySoAndSucceedOnceThereIsRoom)
{
    QTemporaryDir folder;
    // Declared before the object store, so the database is closed before the disk object is
    // destroyed.
    test::SmallDisk disk(folder.filePath(QStringLiteral("disk")));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root here";
    }
    auto objects = ObjectStore::open({{&InboxItem::entity()}, QDir(disk.path()).filePath("default.store"), false, false});
    ASSERT_TRUE(objects.has_value()) << qPrintable(objects.error().description());
    ModelContext& context = (*objects)->mainContext();
    InboxStore store{context};
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    // Saved while there is still room, to have an existing row whose update can be refused later.
    auto kept = store.capture("keep me", std::nullopt, now).value();
    disk.fill();

    const QString diskFull =
        QStringLiteral("The disk is full. Lirva could not save the inbox change. Free some space and try again.");
    // More text than the disk has left room for.
    auto captured = store.capture(QString(100000, u'z'), std::nullopt, now);
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error().description(), diskFull);
    EXPECT_FALSE(context.hasChanges());
    // Even a change of one flag in an existing row needs room to be written.
    auto completed = store.setCompleted(kept, true);
    ASSERT_FALSE(completed.has_value());
    EXPECT_EQ(completed.error().description(), diskFull);
    EXPECT_FALSE(kept->isCompleted);

    // The same store and context carry on without being reopened. The final count of 2 is the kept
    // item and the second capture; the refused one left nothing.
    disk.makeRoom();
    EXPECT_TRUE(store.capture(QString(100000, u'z'), std::nullopt, now).has_value());
    EXPECT_TRUE(store.setCompleted(kept, true).has_value());
    EXPECT_EQ(context.fetchCount<InboxItem>().value(), 2);
}

TEST_F(InboxStoreTest, CountsFollowTheStoredStringsExactly)
{
    std::vector<std::shared_ptr<InboxItem>> items;
    for (const char* raw : {"todo", "todo", "idea", "Todo", "", "note"}) {
        auto item = InboxItem::make("x", now, std::nullopt, false);
        // Sets the stored string directly, which allows values that no InboxItemType stands for.
        item->typeRawValue = QString::fromLatin1(raw);
        items.push_back(item);
    }
    items.push_back(InboxItem::make("untyped", now, std::nullopt, true));
    EXPECT_EQ(inboxItemCounts(items), (std::array<qint64, 4>{7, 2, 1, 1}));
    EXPECT_EQ(items[3]->type(), std::nullopt);
    EXPECT_EQ(items[3]->typeRawValue, QStringLiteral("Todo"));
}

}  // namespace
