// Hover: which presentations the pointer opens and closes, after their
// waits, and what holds the notch open.

#include "App/NotchHoverController.hpp"

#include "ControllerFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;
using test::spin;
using test::waitUntil;

namespace {

class NotchHoverControllerTest : public ::testing::Test {
protected:
    NotchPresentation presentation = NotchPresentation::expandedTabs;
    bool focusTabSelected = true;
    bool textEntryActive = false;
    int expansions = 0;
    int collapses = 0;

    /// The hover over this fixture's notch.
    NotchHoverController::Collaborators collaborators()
    {
        return NotchHoverController::Collaborators{
            .presentation = [this] { return presentation; },
            .isFocusTabSelected = [this] { return focusTabSelected; },
            .isTextEntryActive = [this] { return textEntryActive; },
            .setTextEntryActive = [this](bool active) { textEntryActive = active; },
            .expand =
                [this] {
                    ++expansions;
                    presentation = NotchPresentation::expandedTabs;
                },
            .collapse =
                [this] {
                    ++collapses;
                    presentation = NotchPresentation::idleTarget;
                },
        };
    }

    NotchHoverController hover{collaborators(), 10'000'000, 20'000'000};
};

/// A wait that ends at once, and one that outlasts any test.
constexpr std::uint64_t atOnce = 0;
constexpr std::uint64_t anHour = 3'600'000'000'000;
/// How long a wait that ends at once may take on a busy machine, in ms.
constexpr int waitLimit = 10'000;

TEST_F(NotchHoverControllerTest, RestingPresentationsOpenAndCollapsibleOnesClose)
{
    for (NotchPresentation shown : allNotchPresentations) {
        const bool resting = shown == NotchPresentation::idleTarget || isCompact(shown);
        const bool collapsible = shown == NotchPresentation::callPrompt || shown == NotchPresentation::expandedTabs
                                 || shown == NotchPresentation::expandedCapture;
        const std::string name = notchPresentationName(shown).toStdString();

        expansions = 0;
        presentation = shown;
        hover.pointerEntered();
        EXPECT_TRUE(hover.isPointerInside());
        if (resting) {
            ASSERT_TRUE(waitUntil([&] { return expansions == 1; })) << name;
        } else {
            spin(40);
            EXPECT_EQ(expansions, 0) << name;
        }

        collapses = 0;
        presentation = shown;
        hover.pointerExited();
        EXPECT_FALSE(hover.isPointerInside());
        if (collapsible) {
            ASSERT_TRUE(waitUntil([&] { return collapses == 1; })) << name;
        } else {
            spin(60);
            EXPECT_EQ(collapses, 0) << name;
        }
    }
}

TEST_F(NotchHoverControllerTest, EnteringWaitsTheExpansionDelayAndLeavingTheCollapseDelay)
{
    // Each case lets one of the two waits end at once and holds the other
    // for an hour: the move under test acts only if it waits its own delay.
    struct Case {
        const char* name;
        std::uint64_t expansionDelay;
        std::uint64_t collapseDelay;
        NotchPresentation shown;
        bool entering;
    };
    const Case cases[] = {
        {"entering, with a short expansion delay", atOnce, anHour, NotchPresentation::idleTarget, true},
        {"leaving, with a short collapse delay", anHour, atOnce, NotchPresentation::expandedTabs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchHoverController timed(collaborators(), c.expansionDelay, c.collapseDelay);
        ASSERT_EQ(timed.expansionDelayNanoseconds(), c.expansionDelay);
        ASSERT_EQ(timed.collapseDelayNanoseconds(), c.collapseDelay);
        presentation = c.shown;
        expansions = 0;
        collapses = 0;
        if (c.entering) {
            timed.pointerEntered();
            EXPECT_TRUE(waitUntil([&] { return expansions == 1; }, waitLimit))
                << "the expansion waited the collapse delay";
            EXPECT_EQ(collapses, 0);
        } else {
            timed.pointerEntered();
            timed.pointerExited();
            EXPECT_TRUE(waitUntil([&] { return collapses == 1; }, waitLimit))
                << "the collapse waited the expansion delay";
            EXPECT_EQ(expansions, 0);
        }
    }
}

TEST_F(NotchHoverControllerTest, APointerThatDoesNotStayChangesNothing)
{
    QSignalSpy insideChanges(&hover, &NotchHoverController::pointerInsideChanged);
    presentation = NotchPresentation::compactFocus;
    hover.pointerEntered();
    hover.pointerExited();

    presentation = NotchPresentation::expandedTabs;
    hover.pointerEntered();
    hover.pointerExited();
    hover.pointerEntered();
    spin(80);
    EXPECT_EQ(expansions, 0);
    EXPECT_EQ(collapses, 0);
    EXPECT_EQ(insideChanges.count(), 5);

    // The notch opened another way meanwhile: the wait is dropped.
    presentation = NotchPresentation::idleTarget;
    hover.pointerExited();
    hover.pointerEntered();
    hover.cancelExpansion();
    spin(40);
    EXPECT_EQ(expansions, 0);
}

TEST_F(NotchHoverControllerTest, TypingHoldsTheNotchOpenUntilItEnds)
{
    hover.setTextEntryActive(true);
    EXPECT_TRUE(textEntryActive);
    hover.pointerExited();
    spin(60);
    EXPECT_EQ(collapses, 0);

    // The home or media tab stays open after typing; the focus tab does not.
    focusTabSelected = false;
    hover.setTextEntryActive(false);
    EXPECT_FALSE(textEntryActive);
    spin(60);
    EXPECT_EQ(collapses, 0);

    focusTabSelected = true;
    hover.setTextEntryActive(false);
    ASSERT_TRUE(waitUntil([&] { return collapses == 1; }));

    // Typing that starts during the wait keeps the notch.
    presentation = NotchPresentation::expandedCapture;
    hover.scheduleCollapse();
    hover.setTextEntryActive(true);
    spin(60);
    EXPECT_EQ(collapses, 1);
}

TEST_F(NotchHoverControllerTest, APanelWorkedFromTheKeyboardStaysOpenUntilTheKeyboardLeaves)
{
    hover.pointerExited();
    hover.setWorkedFromKeyboard(true);
    EXPECT_TRUE(hover.isWorkedFromKeyboard());
    spin(60);
    EXPECT_EQ(collapses, 0);

    hover.setWorkedFromKeyboard(false);
    ASSERT_TRUE(waitUntil([&] { return collapses == 1; }));

    // With the pointer inside, the keyboard leaving closes nothing.
    presentation = NotchPresentation::expandedTabs;
    hover.setWorkedFromKeyboard(true);
    hover.pointerEntered();
    hover.setWorkedFromKeyboard(false);
    spin(60);
    EXPECT_EQ(collapses, 1);
}

}  // namespace
