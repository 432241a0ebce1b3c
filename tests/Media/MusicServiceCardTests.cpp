// The card of one music service: its name and symbol per source, the
// window's switch (title hidden) that reports only the user's turns, a status that always shows whole, the
// spinner while loading, and what callers add under the status.

#include "Media/Views/MusicServiceCard.hpp"
#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/SettingsSwitch.hpp"

#include "Notch/Views/AccessibilityHidden.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/SymbolView.hpp"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Builds the card for two sources and drives it as its owner does: it sets the enabled value, the
// status and the loading state, then reads the outcome from child widgets and their geometry.
// Children are looked up by object name or type, so those names are part of what is tested. The
// enabled value belongs to the caller: a click leaves the card as a signal, and the card goes on
// showing what it was last told. Each test builds its own card, so no state passes between them.
TEST(MusicServiceCardTest, EachSourceHasItsNameSymbolAndSwitch)
{
    const struct {
        MediaSourceID source;
        const char* name;
        const char* symbol;
        const char* toggle;
        const char* status;
    } rows[] = {
        {MediaSourceID::appleMusic, "Music player", "music.note", "settingsAppleMusicToggle", "settingsAppleMusicStatus"},
        {MediaSourceID::youtubeMusic, "YouTube Music", "play.rectangle.fill", "musicHubYouTubeMusicToggle",
         "musicHubYouTubeMusicStatus"},
    };
    for (const auto& row : rows) {
        // Only the switch's name is handed in. The status label's expected name follows from it:
        // "settingsAppleMusicToggle" goes with "settingsAppleMusicStatus".
        MusicServiceCard card(row.source, QString::fromLatin1(row.toggle));
        EXPECT_EQ(MusicServiceCard::name(row.source), QString::fromLatin1(row.name));
        EXPECT_TRUE(SymbolImage::exists(MusicServiceCard::symbolName(row.source))) << row.symbol;
        EXPECT_EQ(card.findChild<SymbolView*>()->symbolName(), QString::fromLatin1(row.symbol));
        auto* toggle = card.findChild<SettingsSwitch*>(QString::fromLatin1(row.toggle));
        // An assertion, because the lines below dereference the pointer; a failure leaves the
        // whole test, so later rows do not run.
        ASSERT_TRUE(toggle) << row.toggle;
        EXPECT_EQ(toggle, card.toggle());
        EXPECT_EQ(toggle->text(), QStringLiteral("Enable %1").arg(QString::fromLatin1(row.name)));
        EXPECT_TRUE(toggle->isTitleHidden());
        // The switch keeps its text although the title is hidden, so the text's width measures
        // what a shown title would need at least.
        EXPECT_LT(toggle->sizeHint().width(), toggle->fontMetrics().horizontalAdvance(toggle->text()))
            << "a hidden title takes no room";
        EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Enable %1 controls").arg(QString::fromLatin1(row.name)));
        EXPECT_TRUE(card.findChild<QLabel*>(QString::fromLatin1(row.status))) << row.status;
    }
}

TEST(MusicServiceCardTest, TheSwitchReportsOnlyTheUsersTurns)
{
    MusicServiceCard card(MediaSourceID::appleMusic, QStringLiteral("musicHubAppleMusicToggle"));
    // The spy listens before the first set, so a signal caused by the caller's own value would be
    // counted.
    QSignalSpy toggled(&card, &MusicServiceCard::enabledToggled);
    card.setServiceEnabled(true);
    EXPECT_TRUE(card.isServiceEnabled());
    EXPECT_EQ(toggled.count(), 0) << "the caller's own value is no turn";
    card.toggle()->click();
    ASSERT_EQ(toggled.count(), 1);
    // The argument is the value the user asks for: the card stood at on, so the click asks for
    // off.
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(card.isServiceEnabled()) << "the switch shows the caller's value, not the click";
    card.setServiceEnabled(false);
    EXPECT_FALSE(card.toggle()->isOn());
}

TEST(MusicServiceCardTest, TheStatusShowsWholeWithTheSpinnerBeforeIt)
{
    MusicServiceCard card(MediaSourceID::youtubeMusic, QStringLiteral("musicHubYouTubeMusicToggle"));
    auto* details = new QLabel(QStringLiteral("123456"));
    auto* actions = new QLabel(QStringLiteral("actions"));
    // Added before the details on purpose: the checks below expect the details above the actions,
    // whatever the order of the calls.
    card.addActions(actions);
    card.addDetails(details);
    card.setStatus(QStringLiteral("Saved pairing needs keyring approval. Choose Authorize Saved Pairing, or pair "
                                  "again."));
    // The status wraps, so the height depends on the width and is asked for at the very width that
    // is set. The status must be in place before this.
    card.resize(240, card.heightForWidth(240));
    // Child widgets count as visible only when their window is shown, which the spinner checks
    // below rely on.
    card.show();
    auto* status = card.findChild<QLabel*>(QStringLiteral("musicHubYouTubeMusicStatus"));
    EXPECT_GE(status->height(), status->heightForWidth(status->width())) << "every line shows";
    EXPECT_GT(status->height(), status->fontMetrics().lineSpacing()) << "it wraps";
    EXPECT_LT(status->geometry().bottom(), details->geometry().top()) << "details under the status";
    EXPECT_LT(details->geometry().bottom(), actions->geometry().top()) << "actions last";

    EXPECT_FALSE(card.spinner()->isVisible());
    card.setLoading(true);
    EXPECT_TRUE(card.spinner()->isVisible());
    EXPECT_TRUE(isHiddenFromAccessibility(card.spinner()));
    EXPECT_LT(card.spinner()->geometry().right(), status->geometry().left());
    card.setLoading(false);
    EXPECT_FALSE(card.spinner()->isVisible());
}

}  // namespace
