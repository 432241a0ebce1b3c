// The hand-over of bridge events to the main thread when it fills: who loses
// room, and when the stream as a whole gives up.

#include "Media/BridgeEventStream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace lirva;

namespace {

// Stands in for a real connection and counts how often the stream closes it. Closing raises no
// disconnected event by itself; the test offers that event where it needs one.
class RecordedConnection final : public BridgeConnection {
public:
    explicit RecordedConnection(std::string id)
        : m_id(std::move(id))
    {
    }
    const std::string& id() const override { return m_id; }
    void send(std::string_view) override {}
    void touch() override {}
    void close() override { ++closes; }

    std::atomic<int> closes = 0;

private:
    std::string m_id;
};

class BridgeEventStreamTest : public testing::Test {
protected:
    // Gives one object per id, so repeated messages count as the same holder and the close count
    // can be read later. The reference into the map is what stores a newly made connection.
    std::shared_ptr<RecordedConnection> connection(const std::string& id)
    {
        auto& found = connections[id];
        if (!found) {
            found = std::make_shared<RecordedConnection>(id);
        }
        return found;
    }

    BridgeEventStream::Offer message(const std::string& id)
    {
        return stream.offer(BridgeEvent::message(connection(id), "{}"));
    }

    /// The connection of each waiting event, in order; empties the stream.
    std::vector<std::string> drain()
    {
        std::vector<std::string> ids;
        // take() returns nothing once the stream is empty, which ends the loop without blocking.
        while (auto event = stream.take()) {
            ids.push_back(event->connection->id());
        }
        return ids;
    }

    std::map<std::string, std::shared_ptr<RecordedConnection>> connections;
    // The callback does nothing, since the tests empty the stream themselves through drain().
    BridgeEventStream stream{[] {}};
};

TEST_F(BridgeEventStreamTest, AStrangerThatFloodsLosesOnlyItself)
{
    stream.trust("extension");
    for (int index = 0; index < 4; ++index) {
        ASSERT_EQ(message("extension"), BridgeEventStream::Offer::taken);
        ASSERT_EQ(message("quiet"), BridgeEventStream::Offer::taken);
    }
    // Runs until an offer is refused. Eight events are already waiting, so the flood gets the
    // remaining capacity minus eight.
    while (message("flood") == BridgeEventStream::Offer::taken) {
    }
    EXPECT_EQ(connections["flood"]->closes, 1) << "the flood's own event finds it full";
    EXPECT_EQ(connections["quiet"]->closes, 0);
    EXPECT_EQ(connections["extension"]->closes, 0);

    // A second stranger fills it again, and the extension still finds room.
    for (std::size_t index = 0; index + 8 < BridgeEventStream::capacity; ++index) {
        // Extension and quiet still hold four events each, and this loop fills the rest exactly.
        // It can succeed only if the flood's events were removed with it.
        ASSERT_EQ(message("second"), BridgeEventStream::Offer::taken);
    }
    // The stream is full again, with quiet holding four events and second holding capacity minus
    // eight, so second is the one that gives way.
    EXPECT_EQ(message("extension"), BridgeEventStream::Offer::taken);
    EXPECT_EQ(connections["second"]->closes, 1) << "the largest holder made room";
    EXPECT_EQ(connections["quiet"]->closes, 0);

    // Its end still reaches the reader, whatever it held.
    EXPECT_EQ(stream.offer(BridgeEvent::disconnected(connection("second"))), BridgeEventStream::Offer::taken);
    const auto ids = drain();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "extension"), 5);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "quiet"), 4);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "flood"), 0) << "a dropped connection's events are gone";
    // Its messages went when it was dropped; what comes last is the disconnected event offered
    // after that.
    EXPECT_EQ(ids.back(), "second");
    EXPECT_FALSE(stream.hasEnded());
}

TEST_F(BridgeEventStreamTest, OnlyTheTrustedConnectionFillingItIsFull)
{
    stream.trust("extension");
    for (std::size_t index = 0; index < BridgeEventStream::capacity; ++index) {
        ASSERT_EQ(message("extension"), BridgeEventStream::Offer::taken);
    }
    // The waiting events all belong to the trusted connection, so there is no other stranger to
    // evict and the newcomer itself is dropped.
    EXPECT_EQ(message("stranger"), BridgeEventStream::Offer::connectionDropped);
    EXPECT_EQ(connections["stranger"]->closes, 1);
    EXPECT_EQ(message("extension"), BridgeEventStream::Offer::full);
    EXPECT_EQ(connections["extension"]->closes, 0) << "the caller decides what becomes of it";

    // Trusting no one, the same flood is a stranger's.
    stream.trust(std::nullopt);
    // Withdrawing trust leaves the waiting events in place. The next offer finds the stream full
    // with this connection as its sole holder, so it is dropped.
    EXPECT_EQ(message("extension"), BridgeEventStream::Offer::connectionDropped);
    EXPECT_EQ(connections["extension"]->closes, 1);
    // Dropping it removed all its waiting events, and the stranger's message was never queued.
    EXPECT_TRUE(drain().empty());
}

}  // namespace
