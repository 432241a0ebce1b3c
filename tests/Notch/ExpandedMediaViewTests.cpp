// The media tab of the expanded notch in the real panel: the track's lines,
// the transport buttons (their symbols, when they are disabled, the snapshot
// they send), a failed YouTube Music command, Escape, and the music-services
// hub while no source is active.

#include "Notch/Views/ExpandedMediaView.hpp"

#include "AccessibleTree.hpp"
#include "MediaSurfaceFixture.hpp"
#include "Media/Views/MediaArtworkTile.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

// These tests follow media state from a fake source to the panel and button presses back to that
// source. The source is either a browser extension, which reports sessions and receives commands,
// or a local music client, which records its commands. Except in the hub test, the source is
// chosen before start and the tab is opened once it has a track. A later report replaces the
// snapshot, and the open tab has to follow without being reopened.
class ExpandedMediaViewTest : public ::testing::Test, protected MediaSurfaceFixture {
protected:
    void openMediaTab()
    {
        controller->expandNotch(true);
        // With a source active, expanding lands on the media tab by itself. The hub test has no
        // source and selects the tab explicitly.
        ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);
        ASSERT_TRUE(settle());
    }

    QAbstractButton* button(const char* identifier) { return shown<QAbstractButton>(QString::fromLatin1(identifier)); }

    /// Which of previous, play or pause and next are enabled.
    std::vector<bool> enabled()
    {
        // The order is previous, play or pause, next. A button that is not shown counts as
        // disabled, so false can mean either.
        std::vector<bool> states;
        for (const char* identifier : {"notchMediaPreviousButton", "notchMediaPlayPauseButton", "notchMediaNextButton"}) {
            QAbstractButton* found = button(identifier);
            states.push_back(found && found->isEnabled());
        }
        return states;
    }

    // The symbol's name is read from a property, so the test does not depend on how the icon is
    // drawn.
    QString playPauseSymbol() { return button("notchMediaPlayPauseButton")->property("symbolName").toString(); }
};

TEST_F(ExpandedMediaViewTest, TheButtonsFollowCapabilitiesRequestsAndFailures)
{
    useYouTubeMusic();
    start();
    // The last argument lists what the session can do. Here that is playPause alone, so the
    // buttons on either side must be disabled.
    connectExtension(session("playing", "Night Drive", "Artist", "Album", Json::array({"playPause"})));
    openMediaTab();
    ASSERT_TRUE(shown(QStringLiteral("notchExpandedMedia")));
    EXPECT_EQ(enabled(), (std::vector{false, true, false})) << "only what the session offers";
    const struct {
        const char* identifier;
        const char* label;
    } labels[] = {{"notchMediaPreviousButton", "Previous"},
                  {"notchMediaPlayPauseButton", "Play/Pause"},
                  {"notchMediaNextButton", "Next"}};
    for (const auto& row : labels) {
        EXPECT_EQ(button(row.identifier)->accessibleName(), QString::fromLatin1(row.label));
        EXPECT_EQ(button(row.identifier)->toolTip(), QString::fromLatin1(row.label));
    }
    EXPECT_EQ(button("notchMediaPreviousButton")->property("symbolName").toString(), QStringLiteral("backward.fill"));
    EXPECT_EQ(button("notchMediaNextButton")->property("symbolName").toString(), QStringLiteral("forward.fill"));

    // A session made without a list offers all three actions, which the next line relies on.
    report(session("playing", "Night Drive"));
    EXPECT_EQ(enabled(), (std::vector{true, true, true}));
    button("notchMediaPlayPauseButton")->click();
    const auto command = extension->receive("server.command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["action"], "playPause");
    EXPECT_EQ((*command)["sessionId"], "tab-1") << "sent for the session on screen";
    // One unanswered command disables all three buttons, so a second press cannot send another
    // before the first is settled.
    EXPECT_EQ(enabled(), (std::vector{false, false, false})) << "while the command waits";
    EXPECT_FALSE(shown(QStringLiteral("notchMediaCommandError")));

    // No answer within two seconds.
    passYouTubeMusicTime(3);
    // Three seconds pass the two-second limit with no answer sent, which turns the waiting command
    // into a visible error.
    auto* error = shown<QLabel>(QStringLiteral("notchMediaCommandError"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Playback command timed out. Try again."));
    // The failure also ends the wait, so the user can try again as the text says.
    EXPECT_EQ(enabled(), (std::vector{true, true, true}));
    // The label's place is taken in window coordinates before the panel settles and compared with
    // the window afterwards. A panel that kept its old height would cut the label off.
    const QRect inPanel(error->mapTo(&window(), QPoint()), error->size());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(window().rect().contains(inPanel)) << "the panel grows to show it";

    QTest::keyClick(&window(), Qt::Key_Escape);
    // The track is still playing, so Escape collapses to the compact media form.
    EXPECT_EQ(controller->notchPresentation(), P::compactMedia);
}

TEST_F(ExpandedMediaViewTest, ThePlayerButtonsReadTheirNameOnceAndActOnAPress)
{
    useYouTubeMusic();
    start();
    connectExtension(session("playing", "Night Drive", "Artist", "Album", Json::array({"playPause"})));
    openMediaTab();
    for (const char* identifier : {"notchMediaPreviousButton", "notchMediaPlayPauseButton", "notchMediaNextButton"}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button(identifier));
        ASSERT_TRUE(element && element->actionInterface()) << identifier;
        EXPECT_EQ(element->role(), QAccessible::Button) << identifier;
        // The name must equal the tooltip, while the description stays empty. Qt's widget
        // interface uses the tooltip as the description when none is set, and a screen reader
        // would then say the same words twice.
        EXPECT_EQ(element->text(QAccessible::Name), button(identifier)->toolTip()) << identifier;
        EXPECT_EQ(element->text(QAccessible::Description).toStdString(), "") << identifier;
    }
    // The same rule is checked for the whole tab, not just the three transport buttons.
    EXPECT_EQ(test::echoedDescriptions(shown(QStringLiteral("notchExpandedMedia"))), "");

    // Assistive technology presses a button through this interface and not with a mouse event, and
    // it must send the same command as a click.
    QAccessible::queryAccessibleInterface(button("notchMediaPlayPauseButton"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    const auto command = extension->receive("server.command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["action"], "playPause");
}

TEST_F(ExpandedMediaViewTest, OnlyAPlayingTrackShowsPause)
{
    useYouTubeMusic();
    start();
    connectExtension(session("playing", "Night Drive"));
    openMediaTab();
    EXPECT_EQ(playPauseSymbol(), QStringLiteral("pause.fill"));
    // Buffering counts as not playing, so it shows the play symbol just as paused does.
    for (const char* state : {"paused", "buffering"}) {
        report(session(state, "Night Drive"));
        EXPECT_EQ(playPauseSymbol(), QStringLiteral("play.fill")) << state;
    }
    report(session("playing", "Night Drive"));
    EXPECT_EQ(playPauseSymbol(), QStringLiteral("pause.fill"));
}

TEST_F(ExpandedMediaViewTest, EmptyLinesAreLeftOut)
{
    useYouTubeMusic();
    start();
    connectExtension(session("paused", "Night Drive", "", ""));
    openMediaTab();
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchMediaSource"))->text(), QStringLiteral("YouTube Music"));
    EXPECT_EQ(shown<MusicMarqueeTitle>(QStringLiteral("notchExpandedMusicTitle"))->title(),
              QStringLiteral("Night Drive"));
    // An empty artist or album hides its label altogether instead of leaving a blank line.
    EXPECT_FALSE(shown(QStringLiteral("notchMediaArtist")));
    EXPECT_FALSE(shown(QStringLiteral("notchMediaAlbum")));
    // The artwork's fallback symbol depends on the source: this one for YouTube Music, music.note
    // for the local player.
    EXPECT_EQ(shown<MediaArtworkTile>()->fallbackSymbol(), QStringLiteral("play.rectangle.fill"));

    // The two lines are judged separately: the artist appears while the empty album stays out.
    report(session("paused", "Night Drive", "Artist", ""));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchMediaArtist"))->text(), QStringLiteral("Artist"));
    EXPECT_FALSE(shown(QStringLiteral("notchMediaAlbum")));
}

TEST_F(ExpandedMediaViewTest, TheLocalPlayerGoesByItsOwnName)
{
    playMusic(AppleMusicPlaybackState::playing);
    // The name is set before start. The next test leaves it alone and gets the general "Music
    // player".
    f.base.musicClient->name = QStringLiteral("mpv");
    start();
    openMediaTab();
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchMediaSource"))->text(), QStringLiteral("mpv"));
}

TEST_F(ExpandedMediaViewTest, AppleMusicShowsItsTrackAndNoCommandText)
{
    playMusic(AppleMusicPlaybackState::paused);
    start();
    openMediaTab();
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchMediaSource"))->text(), QStringLiteral("Music player"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchMediaArtist"))->text(), QStringLiteral("Artist"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchMediaAlbum"))->text(), QStringLiteral("Album"));
    EXPECT_EQ(playPauseSymbol(), QStringLiteral("play.fill"));
    EXPECT_TRUE(shown(QStringLiteral("notchMediaProgress")));
    EXPECT_EQ(shown<MediaArtworkTile>()->fallbackSymbol(), QStringLiteral("music.note"));

    // The fake client records the command at once, but its completion arrives later through the
    // event loop.
    button("notchMediaNextButton")->click();
    EXPECT_EQ(f.base.musicClient->commands, std::vector{MediaCommand::next});
    // Checked before waitUntil lets events run, because the buttons come back as soon as the
    // command completes.
    EXPECT_EQ(enabled(), (std::vector{false, false, false})) << "while the script runs";
    ASSERT_TRUE(waitUntil([&] { return enabled() == std::vector{true, true, true}; }));
    // A command that succeeds leaves no message behind.
    EXPECT_FALSE(shown(QStringLiteral("notchMediaCommandError")));
}

TEST_F(ExpandedMediaViewTest, WithoutASourceTheTabShowsTheHub)
{
    start();
    controller->selectExpandedTab(ExpandedNotchTab::media, false);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(shown(QStringLiteral("notchMediaUnavailable")));
    EXPECT_FALSE(shown(QStringLiteral("notchExpandedMedia")));
    auto* heading = shown<QLabel>(QStringLiteral("musicHubHeading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("Music"));
    EXPECT_TRUE(heading->alignment() & Qt::AlignLeft);
    // The card is reached as the toggle's parent, so a container put between the two would change
    // what is measured here.
    auto* card = shown(QStringLiteral("musicHubAppleMusicToggle"))->parentWidget();
    // Left-aligned inside 16 points of padding, the card filling the width.
    QWidget* tab = shown(QStringLiteral("notchMediaUnavailable"));
    EXPECT_EQ(heading->mapTo(tab, QPoint()).x(), 16);
    EXPECT_EQ(card->mapTo(tab, QPoint()).x(), 16);
    // The 32 is 16 points on each side: a tab 400 wide needs a card 368 wide.
    EXPECT_EQ(card->width(), tab->width() - 32);

    // A source that starts playing replaces the hub.
    playMusic(AppleMusicPlaybackState::playing);
    // The client already has its playing track when the source is enabled. The switch of views
    // comes later, so it is waited for.
    controller->setAppleMusicEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("notchExpandedMedia")) != nullptr; }));
    EXPECT_FALSE(shown(QStringLiteral("notchMediaUnavailable")));
}

}  // namespace
