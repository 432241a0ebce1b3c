#include "Defaults/DefaultsStore.hpp"
#include "Defaults/PropertyList.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSize>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class DefaultsStoreTest : public ::testing::Test {
protected:
    test::TemporaryXdgFolders folders;
    QString path = folders.preferencesFile();

    void writeFile(const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList damagedCopies() const
    {
        return QDir(folders.configHome()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    }
};

TEST_F(DefaultsStoreTest, EveryValueTypeSurvivesAReopenWithItsType)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765888888123, Qt::UTC);
    {
        DefaultsStore store(path);
        store.set("flag", true);
        store.set("count", -3);
        store.set("big", QVariant(qlonglong(1) << 40));
        store.set("ratio", 2.5);
        store.set("name", QStringLiteral("Deep work \u2728"));
        store.set("blob", QByteArray("\x00\x01\xff", 3));
        store.set("when", date);
        store.set("list", QVariantList{1, QStringLiteral("two"), false});
        store.set("nested", QVariantMap{{"inner", QVariantList{3.5}}});
    }
    DefaultsStore reopened(path);
    EXPECT_FALSE(reopened.loadProblem());
    EXPECT_EQ(reopened.object("flag"), QVariant(true));
    EXPECT_EQ(reopened.object("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened.integer("count"), -3);
    EXPECT_EQ(reopened.integer("big"), qlonglong(1) << 40);
    EXPECT_EQ(reopened.object("ratio"), QVariant(2.5));
    EXPECT_EQ(reopened.string("name"), QStringLiteral("Deep work \u2728"));
    EXPECT_EQ(reopened.data("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reopened.object("when").toDateTime(), date);
    EXPECT_EQ(reopened.array("list"), (QVariantList{qlonglong(1), QStringLiteral("two"), false}));
    EXPECT_EQ(reopened.dictionary("nested"), (QVariantMap{{"inner", QVariantList{3.5}}}));
}

TEST_F(DefaultsStoreTest, IntegerAndBooleanReadingsFollowTheStoredKind)
{
    DefaultsStore store(path);
    struct Case {
        const char* key;
        QVariant value;
        qint64 integer;
        bool boolean;
    };
    const Case cases[] = {
        {"absent", QVariant(), 0, false},
        {"number", 42, 42, true},
        {"zero", 0, 0, false},
        {"real", 3.9, 3, true},
        {"negativeReal", -3.9, -3, true},
        {"true", true, 1, true},
        {"false", false, 0, false},
        {"numericText", QStringLiteral(" 42"), 42, true},
        {"signedText", QStringLiteral("-7 minutes"), -7, true},
        {"zeroText", QStringLiteral("0"), 0, false},
        {"yesText", QStringLiteral("YES"), 0, true},
        {"trueText", QStringLiteral("true"), 0, true},
        {"wordText", QStringLiteral("abc"), 0, false},
        {"list", QVariantList{1}, 0, false},
    };
    for (const Case& c : cases) {
        if (c.value.isValid()) {
            store.set(c.key, c.value);
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(store.integer(c.key), c.integer) << c.key;
        EXPECT_EQ(store.boolean(c.key), c.boolean) << c.key;
    }
    EXPECT_FALSE(store.object("absent").isValid());
    EXPECT_FALSE(store.string("list").has_value());
}

TEST_F(DefaultsStoreTest, AssignmentsWriteThroughAtOnceWithoutLeavingTemporaryFiles)
{
    DefaultsStore store(path);
    EXPECT_FALSE(QFile::exists(path));
    store.set("defaultFocusMinutes", 45);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(DefaultsStore(path).integer("defaultFocusMinutes"), 45);
    store.remove("defaultFocusMinutes");
    EXPECT_FALSE(DefaultsStore(path).contains("defaultFocusMinutes"));
    EXPECT_EQ(QDir(folders.configHome()).entryList(QDir::Files), QStringList{"com.morvinctal.lirva.plist"});
}

TEST_F(DefaultsStoreTest, ReadsAnXmlPropertyListWrittenElsewhere)
{
    writeFile(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>defaultTimerDuration</key><string>custom</string>
  <key>defaultCustomMinutes</key><integer>-5</integer>
  <key>focusPresetMinutes</key><array><integer>10</integer><string>x</string></array>
</dict></plist>
)");
    DefaultsStore store(path);
    EXPECT_FALSE(store.loadProblem());
    EXPECT_EQ(store.string("defaultTimerDuration"), QStringLiteral("custom"));
    EXPECT_EQ(store.integer("defaultCustomMinutes"), -5);
    EXPECT_EQ(store.array("focusPresetMinutes"), (QVariantList{qlonglong(10), QStringLiteral("x")}));
}

TEST_F(DefaultsStoreTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const QByteArray damaged[] = {
        // cut short: libplist would accept the first key alone
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>animationsEnabled</key><false/>)",
        "not a property list at all",
        // a valid document whose root is not a dictionary
        R"(<?xml version="1.0"?><plist version="1.0"><array><integer>1</integer></array></plist>)",
    };
    for (const QByteArray& bytes : damaged) {
        for (const QString& old : damagedCopies()) {
            QFile::remove(QDir(folders.configHome()).filePath(old));
        }
        writeFile(bytes);
        DefaultsStore store(path);
        EXPECT_TRUE(store.loadProblem().has_value()) << bytes.constData();
        EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1);
        QFile copy(QDir(folders.configHome()).filePath(copies.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);

        store.set("animationsEnabled", true);
        EXPECT_TRUE(DefaultsStore(path).boolean("animationsEnabled"));
        EXPECT_EQ(damagedCopies().size(), 1);
    }
}

TEST(PropertyListTest, RejectsValuesThatAreNotPropertyListValues)
{
    EXPECT_TRUE(plist::serializeBinary(QVariant::fromValue(QSize(1, 2))).isEmpty());
    EXPECT_TRUE(plist::serializeBinary(QVariantMap{{"date", QDateTime()}}).isEmpty());
    EXPECT_FALSE(plist::parse(QByteArray()).has_value());
}

}  // namespace
