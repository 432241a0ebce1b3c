// What a player's metadata may bring in: texts cut to a bound at a
// character's end, a bounded list of artists, and a panel that stays quick
// with a player that sends megabytes of them over a private session bus.

#include "Media/MprisMusicClient.hpp"
#include "Media/MprisNowPlaying.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"

#include "../Notch/FocusSurfaceFixture.hpp"
#include "MprisTestPlayer.hpp"
#include "PrivateSessionBus.hpp"
#include "ThreadCpuTime.hpp"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using test::MprisTestPlayer;
using test::waitUntil;

namespace {

/// Long enough for anything here however loaded the machine: a bound on a
/// wait that fails, never what a test measures.
constexpr std::chrono::milliseconds generousWait = 240s;
constexpr int generousWaitMs = static_cast<int>(generousWait.count());

TEST(MprisBoundedText, CutsAtACharactersEndWithinTheLimit)
{
    const QString e = QStringLiteral("e\u0301");          // e and a combining acute: one character
    const QString face = QStringLiteral("\U0001F600");    // a surrogate pair
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");  // two regional indicators: one flag
    struct Row {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    };
    for (const Row& row : {
             Row{"within the limit", QStringLiteral("abc"), 3, QStringLiteral("abc")},
             Row{"plain text", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
             Row{"not inside a combining sequence", QStringLiteral("ab") + e + QStringLiteral("cd"), 3,
                 QStringLiteral("ab")},
             Row{"after a combining sequence", QStringLiteral("ab") + e + QStringLiteral("cd"), 4,
                 QStringLiteral("ab") + e},
             Row{"not inside a surrogate pair", QStringLiteral("a") + face + QStringLiteral("b"), 2,
                 QStringLiteral("a")},
             Row{"not inside a flag", QStringLiteral("a") + flag, 4, QStringLiteral("a")},
             Row{"one character longer than the limit", QStringLiteral("a") + QString(10, QChar(0x0301)), 4,
                 QStringLiteral("a") + QString(3, QChar(0x0301))},
             Row{"a long one in pairs, never halved", face + face + face, 3, face},
         }) {
        EXPECT_EQ(mprisBoundedText(row.text, row.limit), row.expected) << row.name;
    }
}

TEST(MprisNowPlayingIntake, OutsizedMetadataIsCutAtIntake)
{
    const QString huge(10 * 1024 * 1024, QChar(u'x'));
    QStringList artists;
    for (int i = 0; i < 200'000; ++i) {
        artists.append(QStringLiteral("Artist %1").arg(i));
    }
    QVariantMap metadata = MprisTestPlayer::track(huge, artists, huge, QStringLiteral("/t/") + huge, 1);
    metadata.insert(QStringLiteral("mpris:artUrl"), QStringLiteral("file:///") + huge);
    const QVariantMap properties{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                                 {QStringLiteral("Metadata"), metadata}};

    const AppleMusicSnapshot snapshot = appleMusicSnapshotFromMpris(properties);
    EXPECT_EQ(snapshot.title.size(), mprisLongestText);
    EXPECT_EQ(snapshot.album.size(), mprisLongestText);
    ASSERT_TRUE(snapshot.persistentID.has_value());
    EXPECT_EQ(snapshot.persistentID->size(), mprisLongestText);
    EXPECT_TRUE(snapshot.artist.startsWith(QStringLiteral("Artist 0, Artist 1, ")));
    EXPECT_EQ(snapshot.artist.count(u','), mprisMostArtists - 1);
    EXPECT_EQ(mprisArtworkURL(metadata), std::nullopt) << "an address cut short would name another file";
}

/// The real panel over the real MPRIS client, against a test player on a
/// private bus that sends 10 MiB texts and 200,000 artists.
class OutsizedPlayerTest : public ::testing::Test, protected test::FocusSurfaceFixture {
protected:
    test::PrivateSessionBus bus;
    QDBusConnection playerConnection{QString()};
    MprisTestPlayer player;

    ~OutsizedPlayerTest() override
    {
        // Everything that talks to the bus goes before it.
        f.controller.reset();
        f.base.appleMusicClient.reset();
    }
};

TEST_F(OutsizedPlayerTest, ThePanelShowsTheCutTrackAndRepaintsQuickly)
{
    if (!bus.isRunning()) {
        GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
    }
    const QString huge(10 * 1024 * 1024, QChar(u'y'));
    QStringList artists;
    for (int i = 0; i < 200'000; ++i) {
        artists.append(QStringLiteral("Artist %1").arg(i));
    }
    player.setMetadata(MprisTestPlayer::track(huge, artists, huge, QStringLiteral("/t/1"), 180'000'000), false);
    playerConnection = bus.connect(QStringLiteral("player"));
    ASSERT_TRUE(player.start(playerConnection)) << player.errorString().toStdString();
    // Tens of megabytes go through the bus daemon and both ends: on a loaded
    // machine that takes long, and nothing here is about how long.
    f.base.appleMusicClient =
        std::make_shared<MprisMusicClient>(bus.connect(QStringLiteral("lirva")), generousWait);
    f.base.defaults->set("appleMusicEnabled", true);
    useScreen(Screen::plain);
    start();
    ASSERT_TRUE(waitUntil([&] { return controller->media().active().has_value(); }, generousWaitMs));

    const MediaSnapshot& active = *controller->media().active();
    EXPECT_LE(active.title.size(), static_cast<std::size_t>(mprisLongestText));
    EXPECT_LE(active.album.size(), static_cast<std::size_t>(mprisLongestText));
    EXPECT_LE(active.artist.size(), static_cast<std::size_t>(mprisLongestText));

    controller->selectExpandedTab(ExpandedNotchTab::media, false);
    ASSERT_TRUE(waitUntil([&] { return shown<MusicMarqueeTitle>() && !f.panel->isAnimating(); }, generousWaitMs));
    auto* title = shown<MusicMarqueeTitle>();
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->title().size(), mprisLongestText);

    // Processor time: the machine's load must not count against the panel.
    const double start = test::threadCpuSeconds();
    window().repaint();
    const auto elapsed = static_cast<qint64>((test::threadCpuSeconds() - start) * 1000);
    EXPECT_LT(elapsed, 100) << "the panel took " << elapsed << " ms to repaint";
    RecordProperty("repaint_ms", static_cast<int>(elapsed));
}

/// A player on a private bus that lives on a thread of its own, so that what
/// it costs to answer is not counted against Lirva's main thread.
class PlayerOnItsOwnThreadTest : public ::testing::Test {
protected:
    test::PrivateSessionBus bus;
    MprisTestPlayer player;
    QThread playerThread;
    std::unique_ptr<MprisMusicClient> client;

    void SetUp() override
    {
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
        }
        player.moveToThread(&playerThread);
        playerThread.start();
        ASSERT_TRUE(player.start(bus.connect(QStringLiteral("player")))) << player.errorString().toStdString();
        client = std::make_unique<MprisMusicClient>(bus.connect(QStringLiteral("lirva")), generousWait);
        ASSERT_TRUE(waitUntil([&] { return client->isRunning(); }, generousWaitMs));
    }

    void TearDown() override
    {
        client.reset();
        QMetaObject::invokeMethod(&player, [this] { player.stop(); }, Qt::BlockingQueuedConnection);
        playerThread.quit();
        playerThread.wait();
    }

    void play(const QVariantMap& metadata)
    {
        QMetaObject::invokeMethod(&player, [&] { player.setMetadata(metadata, false); }, Qt::BlockingQueuedConnection);
    }

    /// One reading; the main thread's processor time from the request to its
    /// answer, while it waits in the event loop for nothing else.
    double mainThreadSecondsForAReading(AppleMusicSnapshotResult& result)
    {
        QEventLoop loop;
        std::optional<AppleMusicSnapshotResult> answer;
        const double start = test::threadCpuSeconds();
        client->fetchSnapshot([&](AppleMusicSnapshotResult reading) {
            answer = std::move(reading);
            loop.quit();
        });
        QTimer::singleShot(generousWait, &loop, &QEventLoop::quit);
        loop.exec();
        const double used = test::threadCpuSeconds() - start;
        EXPECT_TRUE(answer.has_value()) << "no answer";
        result = answer.value_or(tl::make_unexpected(AppleMusicAutomationFailure::notRunning()));
        return used;
    }
};

TEST_F(PlayerOnItsOwnThreadTest, AHugeTitleCostsTheMainThreadLessThanConvertingItOnce)
{
    // Ten mebibytes of UTF-8 in two-byte characters.
    const QString huge(5 * 1024 * 1024, QChar(0x00E9));
    const QByteArray encoded = huge.toUtf8();
    const double converting = [&] {
        const double start = test::threadCpuSeconds();
        const QString converted = QString::fromUtf8(encoded);
        const double used = test::threadCpuSeconds() - start;
        EXPECT_EQ(converted.size(), huge.size());
        return used;
    }();

    // A first reading of a plain track starts whatever starts once.
    AppleMusicSnapshotResult reading;
    play(MprisTestPlayer::track(QStringLiteral("Song"), {}, {}, QStringLiteral("/t/0"), 1));
    mainThreadSecondsForAReading(reading);
    ASSERT_TRUE(reading.has_value());

    play(MprisTestPlayer::track(huge, {QStringLiteral("Artist")}, QStringLiteral("Album"), QStringLiteral("/t/1"), 1));
    const double used = mainThreadSecondsForAReading(reading);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->title.size(), mprisLongestText);
    EXPECT_EQ(reading->album, QStringLiteral("Album"));
    EXPECT_LT(used, converting / 2) << "the reading took " << used * 1000 << " ms of the main thread, converting the "
                                    << "title once " << converting * 1000 << " ms";
    RecordProperty("reading_us", static_cast<int>(used * 1e6));
    RecordProperty("converting_us", static_cast<int>(converting * 1e6));
}

}  // namespace
