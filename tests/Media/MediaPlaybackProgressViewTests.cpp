// The playback progress view: when it shows, its texts as the clock moves,
// and its identifiers.

#include "Media/Views/MediaPlaybackProgressView.hpp"

#include "ControllerFixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Builds progress views from snapshots and reads their labels back by object name. While a track
// plays, the shown position is the snapshot's position plus the time since observedAt, capped at
// the duration; a paused track keeps its position. The fixture hands its views a clock that reads
// its own now field, so a test moves time by assigning that field and then waits for the labels to
// follow. Visibility is checked on views inside a shown parent.
MediaSnapshot track(std::optional<double> duration, std::optional<double> position,
                    MediaPlaybackState state = MediaPlaybackState::playing, TimePoint observedAt = {})
{
    MediaSnapshot snapshot;
    snapshot.source = MediaSourceID::youtubeMusic;
    snapshot.sessionID = "tab-1";
    snapshot.playbackState = state;
    snapshot.durationSeconds = duration;
    snapshot.positionSeconds = position;
    // Left out, this is the clock's epoch, which would put a playing track far past its end. Tests
    // that read times without giving a date therefore use a paused track.
    snapshot.observedAt = observedAt;
    return snapshot;
}

class MediaPlaybackProgressViewTest : public ::testing::Test {
protected:
    std::unique_ptr<MediaPlaybackProgressView> make(const MediaSnapshot& snapshot, bool isCompact = false)
    {
        // The clock captures the fixture and reads now afresh on every call, so an assignment
        // reaches views that already exist. A view must not outlive the fixture.
        return std::make_unique<MediaPlaybackProgressView>(
            snapshot, QStringLiteral("notchMedia"), isCompact,
            MediaPlaybackProgressView::Timeline{[this] { return now; }, 5ms});
    }

    static QString text(const QWidget& view, const char* identifier)
    {
        const auto* label = view.findChild<QLabel*>(QString::fromLatin1(identifier));
        // The placeholder equals no expected time, so a missing label fails the comparison
        // readably instead of dereferencing null.
        return label ? label->text() : QStringLiteral("(missing)");
    }

    static std::pair<QString, QString> times(const QWidget& view)
    {
        return {text(view, "notchMediaElapsedTime"), text(view, "notchMediaRemainingTime")};
    }

    /// The elapsed and remaining times as assistive technology reads them:
    /// each label's name, then its value.
    static QStringList spoken(const QWidget& view)
    {
        QStringList read;
        for (const char* identifier : {"notchMediaElapsedTime", "notchMediaRemainingTime"}) {
            auto* label = view.findChild<QLabel*>(QString::fromLatin1(identifier));
            QAccessibleInterface* element = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
            // A label without an accessible interface adds nothing, and the shorter list then
            // fails the comparison.
            if (element) {
                read << element->text(QAccessible::Name) << element->text(QAccessible::Value);
            }
        }
        return read;
    }

    const TimePoint observedAt = TimePoint(1765000000s);
    // Starts at the observation date, so a view first shows the snapshot's own position. It must
    // be declared after observedAt, which initialises it.
    TimePoint now = observedAt;
};

TEST_F(MediaPlaybackProgressViewTest, TheTimesMoveOnWithTheClockWhilePlaying)
{
    auto playing = make(track(200, 50, MediaPlaybackState::playing, observedAt));
    auto paused = make(track(200, 50, MediaPlaybackState::paused, observedAt));
    EXPECT_EQ(times(*playing), std::pair(QStringLiteral("0:50"), QStringLiteral("-2:30")));

    // The position becomes 50 + 10.5 = 60.5 seconds, leaving 139.5. Both are cut to whole seconds,
    // giving 1:00 and 2:19, so the two texts need not add up to the full 3:20.
    now = observedAt + 10500ms;
    // Assigning now does not touch the labels by itself; the playing view has to refresh first.
    EXPECT_TRUE(test::waitUntil([&] { return times(*playing).first == QStringLiteral("1:00"); }));
    EXPECT_EQ(times(*playing), std::pair(QStringLiteral("1:00"), QStringLiteral("-2:19")));
    EXPECT_EQ(times(*paused), std::pair(QStringLiteral("0:50"), QStringLiteral("-2:30")));
    // The spoken remaining time has no minus sign, since the label's name already says what the
    // value means.
    EXPECT_EQ(spoken(*playing), (QStringList{"Elapsed time", "1:00", "Remaining time", "2:19"}));
    EXPECT_EQ(spoken(*paused), (QStringList{"Elapsed time", "0:50", "Remaining time", "2:30"}));

    const auto* bar = playing->findChild<QProgressBar*>(QStringLiteral("notchMediaProgress"));
    ASSERT_TRUE(bar);
    // The bar keeps the half second the texts drop: 60.5 / 200 is 0.3025. Dividing by the bar's
    // own maximum keeps the check independent of its range, and the cast prevents an integer
    // division that would give 0.
    EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(), 60.5 / 200, 0.001);

    const auto* remaining = playing->findChild<QLabel*>(QStringLiteral("notchMediaRemainingTime"));
    EXPECT_EQ(remaining->accessibleName(), QStringLiteral("Remaining time"));
    EXPECT_EQ(remaining->property("accessibilityValue").toString(), QStringLiteral("2:19"));
    const auto* elapsed = playing->findChild<QLabel*>(QStringLiteral("notchMediaElapsedTime"));
    EXPECT_EQ(elapsed->accessibleName(), QStringLiteral("Elapsed time"));
    EXPECT_EQ(elapsed->property("accessibilityValue").toString(), QStringLiteral("1:00"));
}

TEST_F(MediaPlaybackProgressViewTest, TheEndAndLongTracks)
{
    // Past its end the track reads its full length.
    now = observedAt + 60s;
    // 190 + 60 would be 250 seconds, so the position stops at the duration of 200, which reads
    // 3:20 with nothing remaining.
    EXPECT_EQ(times(*make(track(200, 190, MediaPlaybackState::playing, observedAt))),
              std::pair(QStringLiteral("3:20"), QStringLiteral("-0:00")));
    // No hour field.
    EXPECT_EQ(times(*make(track(4000, 0, MediaPlaybackState::paused))),
              std::pair(QStringLiteral("0:00"), QStringLiteral("-66:40")));
}

TEST_F(MediaPlaybackProgressViewTest, WithoutAFiniteDurationAndPositionItShowsNothing)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<double> duration;
        std::optional<double> position;
    };
    for (const Case& c : {Case{"no duration", std::nullopt, 10}, Case{"zero duration", 0, 10},
                          Case{"negative duration", -5, 10}, Case{"infinite duration", infinity, 10},
                          Case{"no position", 200, std::nullopt}, Case{"position not a number", 200, notANumber}}) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        auto* view = new MediaPlaybackProgressView(track(c.duration, c.position), QStringLiteral("notchMedia"), false,
                                                   &parent);
        // A child of a hidden parent is never visible, so without this call the check below would
        // pass for any view. Showing the parent also shows children that were not explicitly
        // hidden.
        parent.show();
        EXPECT_FALSE(view->isVisible());
    }

    // A snapshot that gains a duration shows the view.
    QWidget parent;
    auto* view = new MediaPlaybackProgressView(track(std::nullopt, 10), QStringLiteral("notchMedia"), true, &parent);
    parent.show();
    // Paused, so the elapsed time stays at the given 10 seconds whatever clock the view uses.
    view->setSnapshot(track(100, 10, MediaPlaybackState::paused));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(text(*view, "notchMediaElapsedTime"), QStringLiteral("0:10"));
}

TEST(MediaPlaybackTimeTextTest, WholeMinutesAndSeconds)
{
    // Fractions are cut, not rounded, so 59.9 stays 0:59. Minutes run past 59: 3725 is 62 × 60 +
    // 5, hence 62:05. Negative values read as zero.
    const std::pair<double, const char*> cases[] = {{0, "0:00"},  {59.9, "0:59"},  {61, "1:01"},
                                                    {3725, "62:05"}, {600, "10:00"}, {-0.5, "0:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(MediaPlaybackProgressView::timeText(seconds), QString::fromLatin1(text)) << seconds;
    }
}

}  // namespace
