// The artwork loader over a transport the test answers: the same-request
// test, the cache of 24, the 300-second memory of failures and stale results.

#include "Media/MediaArtworkLoader.hpp"

#include "ControllerFixture.hpp"
#include "FakeArtworkTransport.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// PNG is lossless and the format has no alpha, so a decoded pixel can be compared exactly with the
// colour that went in.
QByteArray png(const QColor& colour, QSize size = {8, 8})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Lets every decoding of `loader` finish and its result reach it.
void settle(const MediaArtworkLoader& loader)
{
    // Waiting for the pool is not enough: a finished decoding hands its result to the loader
    // through the event loop, so pending events have to run afterwards.
    ASSERT_TRUE(loader.decodingPool().waitForDone(5s));
    QCoreApplication::processEvents();
}

std::string addressOf(int index)
{
    return "https://lh3.googleusercontent.com/cover-" + std::to_string(index);
}

// Each index gives its own track and its own address. The dereference relies on the address or
// track being enough for a key.
MediaArtworkKey keyOf(int index)
{
    MediaSnapshot snapshot;
    snapshot.source = MediaSourceID::youtubeMusic;
    snapshot.trackID = "track-" + std::to_string(index);
    snapshot.artworkURL = addressOf(index);
    return *MediaArtworkKey::from(snapshot);
}

class MediaArtworkLoaderTest : public ::testing::Test {
protected:
    /// Requests the artwork of `index` by its address.
    void request(int index, TimePoint at) { loader.update(keyOf(index), addressOf(index), std::nullopt, at); }

    /// Answers the latest fetch with an image of `colour` and waits until it shows.
    void deliver(const QColor& colour)
    {
        ASSERT_TRUE(transport->answer(transport->requests.size() - 1, png(colour)));
        // Waits for any image, so the loader must show none beforehand; a request for a new,
        // uncached key sees to that. With an old image still showing, the wait would end at once
        // and the colour check would fail.
        ASSERT_TRUE(waitUntil([&] { return !loader.image().isNull(); }));
        EXPECT_EQ(loader.image().pixelColor(0, 0), colour);
    }

    std::shared_ptr<test::FakeArtworkTransport> transport = std::make_shared<test::FakeArtworkTransport>();
    MediaArtworkLoader loader{transport};
    // Time is passed into every update, so the 300-second rule is tested by adding to this value,
    // without waiting.
    const TimePoint t = TimePoint(1765000000s);
};

TEST_F(MediaArtworkLoaderTest, AgainAfterAnotherKeyComesFromTheCacheWithinTheCall)
{
    request(1, t);
    request(1, t);
    ASSERT_EQ(transport->requests.size(), 1u) << "the same request starts no second load";
    EXPECT_EQ(transport->requests[0].address, addressOf(1));
    deliver(Qt::red);

    request(2, t);
    EXPECT_TRUE(loader.image().isNull());
    deliver(Qt::blue);

    // Created after both deliveries, so it counts just the signals of the return to the first key.
    QSignalSpy imageChanges(&loader, &MediaArtworkLoader::imageChanged);
    request(1, t);
    EXPECT_EQ(transport->requests.size(), 2u) << "no load for a cached key";
    EXPECT_EQ(loader.key(), keyOf(1));
    ASSERT_FALSE(loader.image().isNull());
    EXPECT_EQ(loader.image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(imageChanges.count(), 2) << "the old image goes, the cached one comes";
}

// Keys 0 to 24 are 25 entries for 24 places, so storing key 24 pushes out key 0. Key 1 is asked
// for first to show that exactly one was dropped.
TEST_F(MediaArtworkLoaderTest, TheTwentyFifthKeyEvictsTheFirst)
{
    for (int index = 0; index < 25; ++index) {
        request(index, t);
        deliver(QColor(index * 10, 0, 0));
    }
    ASSERT_EQ(transport->requests.size(), 25u);

    request(1, t);
    EXPECT_FALSE(loader.image().isNull()) << "the second key is still cached";
    EXPECT_EQ(transport->requests.size(), 25u);

    request(0, t);
    EXPECT_TRUE(loader.image().isNull());
    ASSERT_EQ(transport->requests.size(), 26u) << "the first key loads again";
    EXPECT_EQ(transport->requests.back().address, addressOf(0));
}

// The age of a failure counts from the time of the request. At 299 s nothing is loaded; at exactly
// 300 s the key is tried again.
TEST_F(MediaArtworkLoaderTest, AFailedKeyIsTriedAgainOnlyThreeHundredSecondsAfterItsRequest)
{
    // The same request again.
    request(1, t);
    ASSERT_TRUE(transport->answer(0, tl::make_unexpected(MediaArtworkFetchError::badServerResponse)));
    request(1, t + 299s);
    EXPECT_EQ(transport->requests.size(), 1u);
    request(1, t + 300s);
    EXPECT_EQ(transport->requests.size(), 2u);

    // Back to a failed key after another one.
    MediaArtworkLoader other(transport);
    // Both loaders share the transport, so the list is emptied to let the second loader's requests
    // start at index 0.
    transport->requests.clear();
    other.update(keyOf(1), addressOf(1), std::nullopt, t);
    ASSERT_TRUE(transport->answer(0, tl::make_unexpected(MediaArtworkFetchError::timedOut)));
    other.update(keyOf(2), addressOf(2), std::nullopt, t + 1s);
    other.update(keyOf(1), addressOf(1), std::nullopt, t + 299s);
    EXPECT_EQ(transport->requests.size(), 2u) << "the failure is younger than 300 s";
    EXPECT_EQ(other.key(), keyOf(1));
    EXPECT_TRUE(other.image().isNull());
    // Key 2 was never answered, so coming back to it loads again. The four requests are therefore
    // keys 1, 2, 2 and 1, with none for key 1 at 299 s.
    other.update(keyOf(2), addressOf(2), std::nullopt, t + 299s);
    other.update(keyOf(1), addressOf(1), std::nullopt, t + 300s);
    EXPECT_EQ(transport->requests.size(), 4u);
    EXPECT_EQ(transport->requests.back().address, addressOf(1));
}

TEST_F(MediaArtworkLoaderTest, ANewerRequestOvertakesAnOlderLoad)
{
    request(1, t);
    request(2, t);
    EXPECT_FALSE(transport->answer(0, png(Qt::red))) << "the older download was cancelled";
    deliver(Qt::blue);

    // Bytes of the same key decode off the main thread; only the newest counts.
    const MediaArtworkKey appleKey = keyOf(3);
    loader.update(appleKey, std::nullopt, png(Qt::red), t);
    loader.update(appleKey, std::nullopt, png(Qt::green), t);
    ASSERT_TRUE(waitUntil([&] { return !loader.image().isNull(); }));
    // The wait above ends with the first image. Letting the rest finish gives a late red result
    // the chance to replace the green one, which must not happen.
    settle(loader);
    EXPECT_EQ(loader.image().pixelColor(0, 0), QColor(Qt::green));
}

// A key without address or bytes is taken on at once but starts no load, and that is not
// remembered as a failure: bytes arriving one second later are decoded under the same key, with no
// second `keyChanged`.
TEST_F(MediaArtworkLoaderTest, BytesThatAreNotThereYetLoadNothingUntilTheyArrive)
{
    const MediaArtworkKey appleKey = keyOf(1);
    QSignalSpy keyChanges(&loader, &MediaArtworkLoader::keyChanged);
    loader.update(appleKey, std::nullopt, std::nullopt, t);
    EXPECT_EQ(loader.key(), appleKey);
    EXPECT_EQ(keyChanges.count(), 1);
    EXPECT_TRUE(transport->requests.empty());

    loader.update(appleKey, std::nullopt, png(Qt::yellow), t + 1s);
    ASSERT_TRUE(waitUntil([&] { return !loader.image().isNull(); }));
    EXPECT_EQ(loader.image().pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(keyChanges.count(), 1);

    // Bytes that are no image fail like a download.
    const MediaArtworkKey broken = keyOf(2);
    loader.update(broken, std::nullopt, QByteArray("not an image"), t);
    settle(loader);
    // The same key now comes with an address, which would start a download if the failed decoding
    // 10 s earlier had not been remembered.
    loader.update(broken, addressOf(2), std::nullopt, t + 10s);
    EXPECT_TRUE(transport->requests.empty()) << "a failed key loads nothing for 300 s";

    // An update without a key clears both the key and the image.
    loader.update(std::nullopt, std::nullopt, std::nullopt, t);
    EXPECT_FALSE(loader.key());
    EXPECT_TRUE(loader.image().isNull());
}

}  // namespace
