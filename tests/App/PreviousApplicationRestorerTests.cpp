// Remembering the application in front and giving it the keyboard back.

#include "App/PreviousApplicationRestorer.hpp"

#include "Fakes.hpp"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Has to equal the application FakeWorkspace starts with in front: the first test expects it
// without setting `frontmost`.
const RunningApplication editor{4242, 77, QStringLiteral("editor")};

class PreviousApplicationRestorerTest : public ::testing::Test {
protected:
    test::FakeWorkspace workspace;
    PreviousApplicationRestorer restorer{workspace};
    QSignalSpy restoreChanges{&restorer, &PreviousApplicationRestorer::shouldRestoreChanged};
};

// Remembering also turns the restore request on, so the caller need not do it separately.
TEST_F(PreviousApplicationRestorerTest, TheApplicationInFrontGetsTheKeyboardBackOnce)
{
    restorer.rememberFrontmostApplication();
    EXPECT_EQ(restorer.previouslyActiveApplication(), editor);
    EXPECT_TRUE(restorer.shouldRestore());

    // Our own window in front later does not replace it.
    workspace.frontmost = RunningApplication{QCoreApplication::applicationPid(), 5, QStringLiteral("lirva")};
    restorer.rememberFrontmostApplication();
    EXPECT_EQ(restorer.previouslyActiveApplication(), editor);

    restorer.giveKeyboardBack();
    EXPECT_EQ(workspace.activated, std::vector{editor});
    EXPECT_FALSE(restorer.previouslyActiveApplication());
    EXPECT_FALSE(restorer.shouldRestore());
    restorer.giveKeyboardBack();
    EXPECT_EQ(workspace.activated.size(), 1u);
    // One change to true when remembering and one to false when giving back. The second remember
    // and the second give-back alter nothing and emit nothing.
    EXPECT_EQ(restoreChanges.count(), 2);
}

TEST_F(PreviousApplicationRestorerTest, WithoutARequestOrAnApplicationNothingIsActivated)
{
    struct Case {
        const char* what;
        std::optional<RunningApplication> frontmost;
        bool restore;
    };
    // Each row takes away one of the two things a return needs, the request or the application.
    const Case cases[] = {
        {"its return no longer asked for", editor, false},
        {"nothing in front", std::nullopt, true},
    };
    for (const Case& c : cases) {
        workspace.frontmost = c.frontmost;
        restorer.rememberFrontmostApplication();
        // Set after remembering, which turns the request on by itself and would undo an earlier
        // false.
        restorer.setShouldRestore(c.restore);
        restorer.giveKeyboardBack();
        EXPECT_TRUE(workspace.activated.empty()) << c.what;
        EXPECT_FALSE(restorer.previouslyActiveApplication()) << c.what;
        EXPECT_FALSE(restorer.shouldRestore()) << c.what;
    }
}

}  // namespace
