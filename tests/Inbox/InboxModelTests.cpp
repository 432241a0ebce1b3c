/*
 * Tests the model behind the inbox (draft, save, complete, delete, copy) with a fake pasteboard
 * and an object store in a temporary folder. A test that needs storage first calls attach(), which
 * gives the model an InboxStore over the fixture's context; until then the model refuses to save
 * or complete. Changes go from the model through that store to the context, and items() fetches
 * from the same context to see what was recorded. Failures are provoked by failNextSave() on the
 * context, by the pasteboard's refuses flag, or by deleting rows over a second connection.
 */
#include "Inbox/InboxModel.hpp"
#include "ObjectStore/ObjectStore.hpp"

#include "Fakes.hpp"
#include "SecondStoreConnection.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class InboxModelTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the store is closed and the model gone before
    // the folder is deleted.
    QTemporaryDir folder;
    std::unique_ptr<ObjectStore> objects =
        std::move(*ObjectStore::open({{&InboxItem::entity()}, folder.filePath("default.store"), false, false}));
    ModelContext& context = objects->mainContext();
    std::shared_ptr<test::FakePasteboard> pasteboard = std::make_shared<test::FakePasteboard>();
    InboxModel model{pasteboard};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);

    void attach()
    {
        // The store has to be set before the refresh, because a refresh without one leaves the
        // count at 0.
        model.setStore(std::make_shared<InboxStore>(context));
        model.refreshOpenItemCount();
    }
    std::vector<std::shared_ptr<InboxItem>> items()
    {
        return context.fetch<InboxItem>({{}, {{"createdAt", false}}, {}}).value();
    }
};

TEST_F(InboxModelTest, BeforeAStoreIsAttachedActionsSayTheInboxIsStarting)
{
    model.setDraft("hello");
    EXPECT_FALSE(model.saveDraft(now));
    EXPECT_EQ(model.captureErrorMessage(), QStringLiteral("The inbox is still starting. Try again."));
    EXPECT_EQ(model.draft(), QStringLiteral("hello"));

    // This item belongs to no context. The refusal lands in the item action message, which is
    // separate from the capture message above.
    auto item = InboxItem::make("x", now, std::nullopt, false);
    model.toggleCompletion(item);
    EXPECT_EQ(model.itemActionErrorMessage(), QStringLiteral("The inbox is still starting. Try again."));
    model.refreshOpenItemCount();
    EXPECT_EQ(model.openItemCount(), 0);
    // Copying needs no store.
    EXPECT_TRUE(model.copy("x", "this item"));
}

TEST_F(InboxModelTest, SavingTheDraftClearsItAndCountsTheItem)
{
    attach();
    // A draft of blanks is refused as empty, yet it stays exactly as typed, untrimmed.
    model.setDraft("   ");
    EXPECT_FALSE(model.saveDraft(now));
    EXPECT_EQ(model.captureErrorMessage(), QStringLiteral("Enter a thought after the optional todo, idea, or note prefix."));
    EXPECT_EQ(model.draft(), QStringLiteral("   "));

    model.setDraft("todo: call Bob");
    // The chosen type disagrees with the typed prefix on purpose: the prefix wins, and a
    // successful save clears both the text and the choice.
    model.setDraftType(InboxItemType::note);
    EXPECT_TRUE(model.saveDraft(now));
    EXPECT_EQ(model.draft(), QString());
    EXPECT_FALSE(model.draftType().has_value());
    EXPECT_FALSE(model.captureErrorMessage().has_value());
    EXPECT_EQ(model.openItemCount(), 1);
    EXPECT_EQ(items().front()->type(), InboxItemType::todo);
}

TEST_F(InboxModelTest, AFailedSaveLeavesNoRecordAndKeepsTheDraft)
{
    attach();
    model.setDraft("fragile");
    context.failNextSave();
    EXPECT_FALSE(model.saveDraft(now));
    EXPECT_EQ(model.captureErrorMessage(), QStringLiteral("Lirva could not save the inbox change. Try again."));
    EXPECT_EQ(model.draft(), QStringLiteral("fragile"));
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(model.openItemCount(), 0);
}

TEST_F(InboxModelTest, ToggleAndDeleteKeepTheCountInStep)
{
    attach();
    model.setDraft("a");
    model.saveDraft(now);
    auto item = items().front();
    model.toggleCompletion(item);
    EXPECT_EQ(model.openItemCount(), 0);

    // The item is completed here, so this toggle would reopen it. The failed save must put the
    // flag back and leave the count at 0.
    context.failNextSave();
    model.toggleCompletion(item);
    EXPECT_TRUE(item->isCompleted);
    EXPECT_EQ(model.openItemCount(), 0);
    EXPECT_EQ(model.itemActionErrorMessage(), QStringLiteral("Lirva could not save the inbox change. Try again."));
    EXPECT_FALSE(model.captureErrorMessage().has_value());

    // A successful action also clears the error left by the failed one.
    model.toggleCompletion(item);
    EXPECT_EQ(model.openItemCount(), 1);
    EXPECT_FALSE(model.itemActionErrorMessage().has_value());
    model.remove(item);
    EXPECT_EQ(model.openItemCount(), 0);
    EXPECT_TRUE(items().empty());
}

TEST_F(InboxModelTest, CopyAllWritesAChecklist)
{
    std::vector<std::shared_ptr<InboxItem>> list{InboxItem::make("a", now, std::nullopt, false),
                                                 InboxItem::make("b\nsecond line", now, InboxItemType::todo, true)};
    EXPECT_TRUE(model.copyAll(list));
    // The box shows completion alone: the type is not written, and the second line of an item gets
    // no indent or box.
    EXPECT_EQ(pasteboard->contents, QStringLiteral("- [ ] a\n- [x] b\nsecond line"));

    pasteboard->contents = QStringLiteral("earlier");
    model.setItemActionErrorMessage(QStringLiteral("kept"));
    // An empty list is no failure to report: the result is false, but the pasteboard and the
    // earlier message both stay.
    EXPECT_FALSE(model.copyAll({}));
    EXPECT_EQ(pasteboard->contents, QStringLiteral("earlier"));
    EXPECT_EQ(model.itemActionErrorMessage(), QStringLiteral("kept"));

    pasteboard->refuses = true;
    EXPECT_FALSE(model.copy("x", "this item"));
    EXPECT_EQ(model.itemActionErrorMessage(), QStringLiteral("Lirva could not copy this item. Try again."));
    EXPECT_TRUE(pasteboard->contents.isEmpty());
    EXPECT_FALSE(model.copyAll(list));
    EXPECT_EQ(model.itemActionErrorMessage(), QStringLiteral("Lirva could not copy the inbox. Try again."));
}

TEST_F(InboxModelTest, CopiesTakeTheWholeOfALongTextOrNothing)
{
    attach();
    const QString longText = QStringLiteral("todo ") + QString(200'000, u'w');
    model.setDraft(longText);
    ASSERT_TRUE(model.saveDraft(now));
    auto listed = items();  // read as a list reads it: the start of the text
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_FALSE(listed.front()->text.isLoaded());
    EXPECT_TRUE(model.copyItem(listed.front()));
    // The five characters of the prefix were dropped on saving, which leaves the 200,000 letters.
    EXPECT_EQ(pasteboard->contents, longText.mid(5));

    // The first item is let go before the new fetch, so that the copies below start from one whose
    // text is not loaded.
    listed.clear();
    listed = items();
    ASSERT_FALSE(listed.front()->text.isLoaded());
    test::SecondStoreConnection elsewhere(folder.filePath("default.store"));
    // With the row gone, the rest of the text can no longer be read, and a copy of just the start
    // would be wrong.
    ASSERT_TRUE(elsewhere.execute(QStringLiteral("DELETE FROM InboxItem")));
    pasteboard->contents = QStringLiteral("earlier");
    // A braced list is evaluated from left to right, so both copies have run before the first
    // check, and the message left at the end is that of copyAll.
    for (bool copied : {model.copyItem(listed.front()), model.copyAll(listed)}) {
        EXPECT_FALSE(copied);
        EXPECT_EQ(pasteboard->contents, QStringLiteral("earlier"));
    }
    EXPECT_EQ(model.itemActionErrorMessage(), QStringLiteral("Lirva could not copy the inbox. Try again."));
}

}  // namespace
