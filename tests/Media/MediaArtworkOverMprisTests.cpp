// Artwork from a player that means harm, end to end: the application
// controller with the real MPRIS client, artwork reader and loader, against
// a test player on a private session bus. An SVG that names a FIFO or a
// local file, and a link to a file, give no artwork; Qt's global pool, which
// painting shares, stays free all along, and a real image still shows.

#include "App/AppController.hpp"
#include "Media/MprisMusicClient.hpp"

#include "ControllerFixture.hpp"
#include "MprisTestPlayer.hpp"
#include "PrivateSessionBus.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lirva;
using namespace std::chrono_literals;
using test::MprisTestPlayer;
using test::waitUntil;

namespace {

QByteArray png(const QColor& colour)
{
    QImage image(QSize(8, 8), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// An SVG that draws a red square and the image at `href`.
QByteArray svgNaming(const QString& href)
{
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                          R"(width="64" height="64"><rect width="64" height="64" fill="red"/>)"
                          R"(<image x="0" y="0" width="64" height="64" xlink:href="%1"/></svg>)")
        .arg(href)
        .toUtf8();
}

/// Whether a reader holds `fifo` open (or waits in opening it).
bool hasReader(const QString& fifo)
{
    const int descriptor = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
        ::close(descriptor);
        return true;
    }
    return errno != ENXIO;
}

class MediaArtworkOverMprisTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    test::PrivateSessionBus bus;
    QDBusConnection playerConnection{QString()};
    MprisTestPlayer player;
    QTemporaryDir files;
    std::shared_ptr<MprisMusicClient> client;
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;

    ~MediaArtworkOverMprisTest() override
    {
        // Everything that talks to the bus goes before it.
        controller.reset();
        appleMusicClient.reset();
        client.reset();
    }

    void SetUp() override
    {
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
        }
        ASSERT_TRUE(files.isValid());
        player.setMetadata(track(QStringLiteral("/t/0"), QString()), false);
        playerConnection = bus.connect(QStringLiteral("player"));
        ASSERT_TRUE(player.start(playerConnection)) << player.errorString().toStdString();

        client = std::make_shared<MprisMusicClient>(bus.connect(QStringLiteral("lirva")), 2s);
        appleMusicClient = client;
        defaults->set("appleMusicEnabled", true);
        controller = makeController({0.12, 0.4, 0.05, 1.2});
        controller->configure(store->mainContext());
        controller->start();
        ASSERT_TRUE(waitUntil([&] { return controller->appleMusic().state().hasSnapshot(); }));
    }

    static QVariantMap track(const QString& trackID, const QString& artUrl)
    {
        return MprisTestPlayer::track(QStringLiteral("Song"), {QStringLiteral("Artist")}, QStringLiteral("Album"),
                                      trackID, 180'000'000, artUrl);
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QString fileURL(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    const MediaArtworkLoader& loader() { return controller->artworkLoader(); }

    /// Plays a track whose artwork is `bytes` in a file, and waits until the
    /// player's file has been read and its decoding has ended.
    void playArtwork(const QString& trackID, const QByteArray& bytes)
    {
        player.setMetadata(track(trackID, fileURL(write(trackID.section(u'/', -1), bytes))));
        ASSERT_TRUE(waitUntil([&] {
            const auto& shown = controller->appleMusic().state().snapshot;
            return shown && shown->persistentID == trackID && controller->appleMusic().artworkData() == bytes;
        }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(loader().decodingPool().waitForDone(5s));
        QCoreApplication::processEvents();
    }

    /// Qt's global pool has no work of ours, and runs a task of its own at once.
    void expectGlobalPoolFree()
    {
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        auto ran = std::make_shared<std::atomic_bool>(false);
        QThreadPool::globalInstance()->start([ran] { ran->store(true); });
        EXPECT_TRUE(waitUntil([&] { return ran->load(); }, 1000)) << "Qt's global pool is blocked";
    }
};

TEST_F(MediaArtworkOverMprisTest, AnSvgNamingAFifoOrALocalFileGivesNoArtworkAndBlocksNothing)
{
    const QString fifo = files.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString secret = write(QStringLiteral("secret.png"), png(Qt::green));

    struct Row {
        const char* name;
        QByteArray svg;
    };
    int index = 0;
    for (const Row& row : {
             Row{"an SVG naming a FIFO", svgNaming(fileURL(fifo))},
             Row{"an SVG naming a FIFO by its path", svgNaming(fifo)},
             Row{"an SVG naming a local file", svgNaming(fileURL(secret))},
         }) {
        SCOPED_TRACE(row.name);
        ++index;
        playArtwork(QStringLiteral("/t/svg%1").arg(index), row.svg);
        EXPECT_TRUE(loader().image().isNull());
        EXPECT_FALSE(hasReader(fifo)) << "something opened the FIFO";
        expectGlobalPoolFree();

        // A real image after it shows.
        const QColor colour = QColor::fromHsv(index * 60, 255, 255).toRgb();
        playArtwork(QStringLiteral("/t/png%1").arg(index), png(colour));
        ASSERT_TRUE(waitUntil([&] { return !loader().image().isNull(); }))
            << "the previous track's artwork must not stand for this one";
        EXPECT_EQ(loader().image().pixelColor(0, 0), colour);
    }
}

TEST_F(MediaArtworkOverMprisTest, TheArtworkFollowsThePlayersAddressNotTheTrackIdentifierAlone)
{
    // mpv names the first track of every file "/0": one folder per file,
    // each with a cover of its own beside it.
    ASSERT_TRUE(QDir(files.path()).mkpath(QStringLiteral("one")) && QDir(files.path()).mkpath(QStringLiteral("two")));
    const QString orange = fileURL(write(QStringLiteral("one/cover.png"), png(QColor(255, 128, 0))));
    const QString green = fileURL(write(QStringLiteral("two/cover.png"), png(Qt::green)));
    const QString broken = fileURL(write(QStringLiteral("broken.png"), "not an image"));
    const auto shows = [&](const QString& title) {
        const auto& active = controller->media().active();
        return active && active->title == title.toStdString();
    };
    const auto image = [&] { return controller->mediaArtworkImage(); };
    const auto play = [&](MprisTestPlayer& target, const QString& title, const QString& artUrl) {
        target.setMetadata(MprisTestPlayer::track(title, {}, {}, QStringLiteral("/0"), 1, artUrl));
    };

    play(player, QStringLiteral("One"), orange);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("One")) && !image().isNull(); }, 20'000));
    EXPECT_EQ(image().pixelColor(0, 0), QColor(255, 128, 0));

    // mpv quits and plays the next file.
    player.stop();
    play(player, QStringLiteral("Two"), green);
    ASSERT_TRUE(player.start(playerConnection)) << player.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Two")) && !image().isNull(); }, 20'000))
        << "the second file's cover never showed";
    EXPECT_EQ(image().pixelColor(0, 0), QColor(Qt::green)) << "the first file's cover stood for the second";

    // A file without a cover shows none; its cover found later shows.
    play(player, QStringLiteral("Three"), QString());
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Three")); }, 20'000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(image().isNull()) << "another file's cover stood for this one";
    player.setArtUrl(orange);
    ASSERT_TRUE(waitUntil([&] { return !image().isNull(); }, 20'000)) << "a cover published late never showed";
    EXPECT_EQ(image().pixelColor(0, 0), QColor(255, 128, 0));

    // A cover that fails to decode is remembered for its player and address
    // alone: another player on the same identifier shows its own.
    play(player, QStringLiteral("Four"), broken);
    ASSERT_TRUE(waitUntil([&] {
        return shows(QStringLiteral("Four")) && controller->appleMusic().artworkData() == QByteArray("not an image");
    }, 20'000));
    ASSERT_TRUE(loader().decodingPool().waitForDone(20s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(image().isNull());
    MprisTestPlayer other(QStringLiteral("other"));
    play(other, QStringLiteral("Four"), green);
    ASSERT_TRUE(other.start(bus.connect(QStringLiteral("other")))) << other.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return client->players().selectedPlayer() == other.busName(); }, 20'000));
    ASSERT_TRUE(waitUntil([&] { return !image().isNull(); }, 20'000)) << "the other player's cover was refused";
    EXPECT_EQ(image().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(MediaArtworkOverMprisTest, ALinkToAnArtworkFileIsNotFollowed)
{
    const QString real = write(QStringLiteral("real.png"), png(Qt::blue));
    const QString linked = files.filePath(QStringLiteral("linked.png"));
    ASSERT_TRUE(QFile::link(real, linked));
    const QString outside = files.filePath(QStringLiteral("outside.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), outside));

    struct Row {
        QString path;
        bool read;
    };
    for (const Row& row : {Row{real, true}, Row{linked, false}, Row{outside, false}}) {
        SCOPED_TRACE(row.path.toStdString());
        AppleMusicSnapshot reading;
        reading.artworkURL = fileURL(row.path);
        std::optional<AppleMusicArtworkResult> answer;
        client->fetchArtwork(reading, [&](AppleMusicArtworkResult result) { answer = std::move(result); });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ(answer->value().has_value(), row.read);
    }
}

}  // namespace
