// The import as the Settings page runs it: the copy on a thread of its own
// while the main thread's event loop goes on, its progress, its cancel, and
// the outcome it leaves in the model. The previous "Data" folder is built
// in a temporary folder with the real object store; a meeting's audio is a
// large sparse file.

#include "Window/LegacyImportModel.hpp"

#include "App/SharedModelContainer.hpp"
#include "ControllerFixture.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace lirva;
namespace Legacy = lirva::LegacyInstallation;

namespace {

/// Lets one thread wait, within a generous bound, for another to open it.
class Gate {
public:
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class LegacyImportModelTest : public ::testing::Test {
protected:
    static constexpr qint64 audioBytes = qint64(1) << 30;  // 1 GiB, nearly all of it a hole

    LegacyImportModelTest()
        : defaults(std::make_shared<DefaultsStore>(folders.preferencesFile()))
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = folders.storeFile();
        current = std::move(*ObjectStore::open(std::move(configuration)));
    }

    QString data() const { return m_oldRoot.filePath(QStringLiteral("Data")); }
    QString support() const { return QDir(data()).filePath(QStringLiteral("Library/Application Support")); }
    QString oldAudio() const
    {
        return QDir(support()).filePath(QStringLiteral("Meetings/") + id.toString(QUuid::WithoutBraces).toUpper()
                                        + QStringLiteral("/me.caf"));
    }
    QString newAudio() const
    {
        return QDir(Legacy::destinationMeetingsFolder())
            .filePath(id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/me.caf"));
    }
    QString staging() const
    {
        return QDir(Legacy::destinationMeetingsFolder()).filePath(QStringLiteral(".import-in-progress"));
    }
    ModelContext& context() { return current->mainContext(); }

    /// A previous installation of one inbox item and one meeting whose
    /// audio is a sparse file with a few marked megabytes.
    void writePreviousInstallation()
    {
        QDir().mkpath(support());
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = QDir(support()).filePath(QStringLiteral("default.store"));
        auto old = ObjectStore::open(std::move(configuration));
        ASSERT_TRUE(old);
        (*old)->mainContext().insert(InboxItem::make(QStringLiteral("an item"), QDateTime::currentDateTimeUtc(),
                                                     InboxItemType::todo, false));
        (*old)->mainContext().insert(Meeting::make(id, QStringLiteral("Weekly sync"), std::nullopt, std::nullopt,
                                                   QDateTime::currentDateTimeUtc(), MeetingState::ready, false));
        ASSERT_TRUE((*old)->mainContext().save());

        QDir().mkpath(QFileInfo(oldAudio()).absolutePath());
        QFile audio(oldAudio());
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        ASSERT_TRUE(audio.resize(audioBytes));
        for (const qint64 offset : {qint64(0), audioBytes / 3, audioBytes / 2 + 12345, audioBytes - 4096}) {
            ASSERT_TRUE(audio.seek(offset));
            ASSERT_EQ(audio.write(QByteArray("marked at ") + QByteArray::number(offset).repeated(200)),
                      10 + QByteArray::number(offset).size() * 200);
        }
    }

    /// The file's length and the bytes of its data, by where they begin:
    /// what a hole reads as is zeros, and holes are not read.
    static std::map<qint64, QByteArray> contents(const QString& path)
    {
        std::map<qint64, QByteArray> regions;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return regions;
        }
        const qint64 size = file.size();
        regions[-1] = QByteArray::number(size);
        for (qint64 offset = 0; offset < size;) {
            const off_t data = ::lseek(file.handle(), offset, SEEK_DATA);
            if (data < 0) {
                break;  // only a hole is left
            }
            const off_t hole = std::min<off_t>(::lseek(file.handle(), data, SEEK_HOLE), size);
            file.seek(data);
            regions[data] = file.read(hole - data);
            offset = hole;
        }
        return regions;
    }
    static bool sameFiles(const QString& a, const QString& b)
    {
        const auto first = contents(a);
        return !first.empty() && first == contents(b);
    }

    test::TemporaryXdgFolders folders;
    QTemporaryDir m_oldRoot;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<ObjectStore> current;
    const QUuid id = QUuid::createUuid();
};

TEST_F(LegacyImportModelTest, TheCopyRunsOffTheMainThreadWithRisingProgressAndTheResultIsIdentical)
{
    writePreviousInstallation();
    Gate mainThreadRan;
    LegacyImportModel model;
    int reloads = 0;
    model.onImported = [&](ModelContext& imported) {
        EXPECT_EQ(&imported, &context());
        ++reloads;
    };

    // The main thread's timer fires while the copy waits for it: were the
    // copy on the main thread, it would wait in vain.
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 2) {
            mainThreadRan.open();
        }
    });
    ticker.start(1);
    std::mutex seenMutex;
    std::vector<int> seenOnThread;
    bool waitedForTheMainThread = false;
    model.copyingHook = [&](int percent) {
        bool first = false;
        {
            const std::lock_guard lock(seenMutex);
            first = seenOnThread.empty();
            seenOnThread.push_back(percent);
        }
        if (first) {
            waitedForTheMainThread = mainThreadRan.wait();
        }
    };
    std::vector<int> shown;
    QObject::connect(&model, &LegacyImportModel::progressChanged, [&] { shown.push_back(model.progress()); });

    // Whatever happens, the copying thread is not left waiting on what this
    // test holds.
    const std::shared_ptr<void> stopAtTheEnd(nullptr, [&](void*) {
        model.cancel();
        mainThreadRan.open();
        model.waitForCopying(std::chrono::seconds(60));
    });
    ASSERT_TRUE(model.start(data(), context(), defaults));
    EXPECT_TRUE(model.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !model.isRunning(); }, 300000));
    ticker.stop();

    EXPECT_TRUE(waitedForTheMainThread);
    EXPECT_EQ(model.message(),
              "Imported 1 Inbox items, 0 Focus sessions, and 1 meetings. The previous installation is unchanged.");
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(defaults->boolean(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_EQ(context().fetchCount<Meeting>().value_or(-1), 1);

    // Progress rises step by step to 100, on the thread and on the page.
    for (const auto* steps : {&seenOnThread, &shown}) {
        ASSERT_FALSE(steps->empty());
        EXPECT_TRUE(std::is_sorted(steps->begin(), steps->end()));
        EXPECT_EQ(std::adjacent_find(steps->begin(), steps->end()), steps->end()) << "each step once";
        EXPECT_EQ(steps->back(), 100);
        EXPECT_GT(steps->size(), 3u) << "a gigabyte is copied in more than one step";
    }
    EXPECT_TRUE(sameFiles(oldAudio(), newAudio()));
    EXPECT_FALSE(QFileInfo::exists(staging()));
}

TEST_F(LegacyImportModelTest, ACancelDuringTheCopyAppliesNothingAndTheNextImportSucceeds)
{
    writePreviousInstallation();
    Gate cancelled;
    LegacyImportModel model;
    std::atomic<bool> reached{false};
    model.copyingHook = [&](int percent) {
        if (percent > 0 && percent < 100 && !reached.exchange(true)) {
            cancelled.wait();
        }
    };
    // Whatever happens, the copying thread is not left waiting on what this
    // test holds.
    const std::shared_ptr<void> stopAtTheEnd(nullptr, [&](void*) {
        model.cancel();
        cancelled.open();
        model.waitForCopying(std::chrono::seconds(60));
    });
    ASSERT_TRUE(model.start(data(), context(), defaults));
    ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }, 300000));
    // A second start while one runs is refused.
    EXPECT_FALSE(model.start(data(), context(), defaults));
    model.cancel();
    cancelled.open();
    ASSERT_TRUE(model.waitForCopying(std::chrono::seconds(120)));
    QCoreApplication::processEvents();

    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.message(), "The import was cancelled. Nothing was imported.");
    EXPECT_EQ(context().fetchCount<Meeting>().value_or(-1), 0);
    EXPECT_EQ(context().fetchCount<InboxItem>().value_or(-1), 0);
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_FALSE(QFileInfo::exists(newAudio()));

    model.copyingHook = nullptr;
    ASSERT_TRUE(model.start(data(), context(), defaults));
    ASSERT_TRUE(test::waitUntil([&] { return !model.isRunning(); }, 300000));
    EXPECT_EQ(model.message(),
              "Imported 1 Inbox items, 0 Focus sessions, and 1 meetings. The previous installation is unchanged.");
    EXPECT_TRUE(sameFiles(oldAudio(), newAudio()));
}

TEST_F(LegacyImportModelTest, RecordsCreatedDuringTheCopyRefuseTheImportAtItsEndAndStayAsTheyAre)
{
    writePreviousInstallation();
    Gate captured;
    LegacyImportModel model;

    model.copyingHook = [&](int percent) {
        if (percent == 100) {
            captured.wait();
        }
    };
    // Whatever happens, the copying thread is not left waiting on what this
    // test holds.
    const std::shared_ptr<void> stopAtTheEnd(nullptr, [&](void*) {
        model.cancel();
        captured.open();
        model.waitForCopying(std::chrono::seconds(60));
    });
    ASSERT_TRUE(model.start(data(), context(), defaults));
    ASSERT_TRUE(test::waitUntil([&] { return model.progress() > 0; }, 300000));
    // A quick capture while the copy runs.
    context().insert(InboxItem::make(QStringLiteral("captured meanwhile"), QDateTime::currentDateTimeUtc(),
                                     std::nullopt, false));
    ASSERT_TRUE(context().save());
    captured.open();
    ASSERT_TRUE(test::waitUntil([&] { return !model.isRunning(); }, 300000));

    EXPECT_EQ(model.message(), "Import before creating data in this installation. Your current data has not been changed.");
    EXPECT_EQ(context().fetchCount<InboxItem>().value_or(-1), 1);
    EXPECT_EQ(context().fetchCount<Meeting>().value_or(-1), 0);
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_FALSE(QFileInfo::exists(staging()));
}

}  // namespace
