// The import of a previous installation: its checks and their order, the
// records, settings and audio it copies, and the rollback of a failure. The
// previous "Data" folder is built in a temporary folder with the real object
// store and real property-list files.

#include "Window/LegacyInstallation.hpp"

#include "App/AppPreferences.hpp"
#include "App/SharedModelContainer.hpp"
#include "Meetings/MeetingNotesPreferences.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Defaults/PropertyList.hpp"
#include "Focus/FocusSession.hpp"
#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "Paths/AppPaths.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lirva;
namespace Legacy = lirva::LegacyInstallation;

namespace {

// The trailing 123 milliseconds are deliberate: an import that cut dates down to whole seconds
// would no longer match the previous store's records. The record makers below derive their times
// from this one moment, so a record's place in a sorted fetch is known beforehand.
const QDateTime baseDate = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);

/// A store file that opens for writing, with the application's record types
/// unless others are given.
ObjectStore::Configuration storeAt(const QString& path, std::vector<const EntityDescription*> entities = applicationEntities())
{
    ObjectStore::Configuration configuration;
    configuration.entities = std::move(entities);
    configuration.path = path;
    return configuration;
}

// Makes the parent folders first, so a test can name a deep path at once, and truncates, so a
// second call replaces the content. The ASSERT macros return only from this helper: after a
// failure the calling test is marked as failed but goes on. The file is closed when `file` leaves
// scope, which also flushes it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that is missing or cannot be opened reads as empty, just like an empty file. Comparing
// the result with non-empty text therefore also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Every entry under `root` by relative path: its kind and, for regular
/// files, its bytes. Links are not followed and pipes not opened.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> entries;
    // Hidden takes in names that begin with a dot, such as the import's staging folder, and System
    // takes in pipes and dangling links, which a plain listing leaves out. Without FollowSymlinks,
    // Subdirectories does not descend into a linked folder.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Zeroed first: should lstat fail, the mode stays 0, matches none of the kinds asked for
        // below and the entry is recorded as "other".
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        QByteArray value;
        if (S_ISREG(status.st_mode)) {
            value = "file:" + readFile(path);
        } else if (S_ISDIR(status.st_mode)) {
            value = "folder";
        } else if (S_ISLNK(status.st_mode)) {
            // The target is part of the value, so a link that was redirected makes two snapshots
            // differ even though it is still a link.
            value = "link:" + QFile::encodeName(QFile::symLinkTarget(path));
        } else {
            value = "other";
        }
        // Keys are relative to `root`, and the map keeps them sorted, so two snapshots can be
        // compared with == whatever order the iterator visited the entries in.
        entries[QDir(root).relativeFilePath(path)] = value;
    }
    return entries;
}

// Hidden names count, so a staging folder left behind shows up here. A folder that does not exist
// gives an empty list as well, which lets the same check cover a destination that was not made and
// one that was emptied.
QStringList entryNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// M cannot be deduced from the argument, so callers name it, as in
// sortedBy<InboxItem>("createdAt"). A fixed order is what allows the records of two stores to be
// compared index by index.
template <class M>
FetchDescriptor<M> sortedBy(const char* field)
{
    FetchDescriptor<M> descriptor;
    descriptor.sortBy = {SortDescriptor{QString::fromLatin1(field), true}};
    return descriptor;
}

template <class M>
FetchDescriptor<M> matching(Predicate predicate)
{
    FetchDescriptor<M> descriptor;
    descriptor.predicate = std::move(predicate);
    return descriptor;
}

// The body goes in as it is, neither escaped nor checked, so callers pass well-formed elements.
// The two header lines take 39 and 103 bytes with their line ends, 142 together, before the plist
// element starts.
QByteArray xmlPropertyList(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// The type is set as raw text after make(), so a test can store a text that is not one of the
// application's types. `minutes` moves createdAt away from the base date: items made with 0, 1 and
// 2 sort in that order.
std::shared_ptr<InboxItem> oldItem(const QString& text, std::optional<QString> type, bool completed, int minutes)
{
    auto item = InboxItem::make(text, baseDate.addSecs(60LL * minutes), std::nullopt, completed);
    item->typeRawValue = std::move(type);
    return item;
}

// The two shapes complement each other: a current session has an end date, 1500 seconds after the
// start, and no reset date, while another has a reset date after 600 seconds and no end date.
// Inserting one of both covers a set and a null value for either column.
std::shared_ptr<FocusSession> oldSession(const QString& name, const QString& state, bool current)
{
    auto session = std::make_shared<FocusSession>();
    session->name = name;
    session->selectedDuration = QStringLiteral("custom");
    session->selectedDurationSeconds = 1500;
    // Agrees with the 1500 seconds above: 25 minutes of 60 seconds.
    session->customMinutes = 25;
    session->selectedMinutes = std::nullopt;
    session->startDate = baseDate;
    session->endDate = current ? std::optional<QDateTime>(baseDate.addSecs(1500)) : std::nullopt;
    session->pausedRemainingSeconds = current ? 0 : 420;
    session->state = state;
    session->completionDate = std::nullopt;
    session->resetDate = current ? std::nullopt : std::optional<QDateTime>(baseDate.addSecs(600));
    session->updatedAt = baseDate.addSecs(5);
    session->isCurrent = current;
    return session;
}

// make() is given a valid state, and the raw text then replaces it, so a meeting can carry a state
// this application does not know.
std::shared_ptr<Meeting> oldMeeting(const QUuid& id, const QString& state)
{
    auto meeting = Meeting::make(id, QStringLiteral("Weekly sync"), QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                 baseDate, MeetingState::ready, true);
    meeting->stateRawValue = state;
    // The space after the closing bracket matters. An import that parsed the JSON and wrote it out
    // again could lose it, so the byte comparison shows whether the data was carried over
    // untouched.
    meeting->segmentsData = QByteArray(R"([{"speaker":"me","start":1.5,"end":2,"text":"Hi"}] )");
    meeting->jotsData = QByteArray(R"([{"text":"ask about budget","offset":12}])");
    // Cut off inside a string, so this cannot be parsed as JSON. An import that tried to
    // understand the notes would fail on it or drop it; one that copies bytes does neither.
    meeting->notesData = QByteArray("{\"summary\":\"not really JSON");
    meeting->editedNotesMarkdown = QStringLiteral("## Summary\nEdited");
    meeting->failureReason = QStringLiteral("No transcript");
    meeting->endedAt = baseDate.addSecs(1800);
    return meeting;
}

// Holds both sides of an import: the current installation (store, settings, destination folder) in
// temporary XDG folders, and the root of a previous one in a separate temporary folder. The
// current store is open from the start, while the previous side stays empty until a test writes
// it. runImport() then joins the two, and the helpers below ask the current side what arrived.
class LegacyInstallationTest : public ::testing::Test {
protected:
    LegacyInstallationTest()
        : defaults(folders.preferencesFile())
    {
        auto opened = ObjectStore::open(storeAt(folders.storeFile()));
        // EXPECT, not ASSERT: the ASSERT macros expand to a return of a void expression, which a
        // constructor does not allow.
        EXPECT_TRUE(opened.has_value());
        current = std::move(*opened);
    }

    ModelContext& context() { return current->mainContext(); }
    QString data() const { return m_oldRoot.filePath(QStringLiteral("Data")); }
    QString oldRoot() const { return m_oldRoot.path(); }
    QString supportFolder() const { return QDir(data()).filePath(QStringLiteral("Library/Application Support")); }
    QString storePath() const { return QDir(supportFolder()).filePath(QStringLiteral("default.store")); }
    QString preferencesPath() const
    {
        return QDir(data()).filePath(QStringLiteral("Library/Preferences/com.morvinctal.Belvantor.plist"));
    }
    // QUuid writes lower-case letters within braces, while the folders are named in upper case
    // without them: {0a1b...} becomes 0A1B.... The previous and the new audio paths both use this
    // helper, and on a case-sensitive file system another spelling would be another folder.
    static QString folderName(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
    QString oldAudio(const QUuid& id) const
    {
        return QDir(supportFolder()).filePath(QStringLiteral("Meetings/") + folderName(id));
    }
    QString destination() const { return Legacy::destinationMeetingsFolder(); }
    QString newAudio(const QUuid& id) const { return QDir(destination()).filePath(folderName(id)); }

    /// Opens (making it when needed) the previous store.
    std::unique_ptr<ObjectStore> openOldStore()
    {
        // The folder has to exist before a store can be opened in it. The caller owns the store
        // returned, and as long as it is held the previous installation counts as still running,
        // with its write-ahead log beside the file.
        QDir().mkpath(supportFolder());
        auto opened = ObjectStore::open(storeAt(storePath()));
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().description().toStdString());
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded by
        // the EXPECT above and handed on as null, which callers check before using the store.
        return opened ? std::move(*opened) : nullptr;
    }

    /// Writes the previous store with the records `fill` inserts, and closes it.
    void writeOldStore(const std::function<void(ModelContext&)>& fill = {})
    {
        // The store is a local, so it is closed on return and an import started afterwards finds a
        // previous installation that is not running.
        auto store = openOldStore();
        ASSERT_TRUE(store);
        // Without `fill` the store is still made and saved. That gives a previous installation
        // which is valid but has no records, unlike a folder without a store, which is refused.
        if (fill) {
            fill(store->mainContext());
        }
        ASSERT_TRUE(store->mainContext().save().has_value());
    }

    // An empty `folder` stands for the valid "Data" folder. The fixture's own context and settings
    // object are used, so tests that stop the import at a step or bring other settings call
    // importInstallation() directly.
    tl::expected<Legacy::Counts, Legacy::Failure> runImport(const QString& folder = {})
    {
        return Legacy::importInstallation(folder.isEmpty() ? data() : folder, context(), defaults, destination());
    }

    template <class M>
    qint64 count()
    {
        // A failed count becomes -1, so an expectation of 0 records does not pass merely because
        // the store could not be read.
        return context().fetchCount<M>().value_or(-1);
    }
    qint64 recordCount() { return count<InboxItem>() + count<FocusSession>() + count<Meeting>(); }
    // Asks the fixture's settings object. Tests that import into another DefaultsStore have to ask
    // that object, since this one read the file earlier.
    bool markerSet() const { return defaults.boolean(QString::fromLatin1(Legacy::markerKey)); }

    /// The current store, settings and meeting audio hold nothing of an import.
    void expectNothingWritten()
    {
        EXPECT_EQ(recordCount(), 0);
        EXPECT_FALSE(markerSet());
        // Hidden names are listed too, so a staging folder or a link left under its name also
        // fails this.
        EXPECT_TRUE(entryNames(destination()).isEmpty()) << entryNames(destination()).join(u' ').toStdString();
    }

    // The order of these members matters. `folders` comes first because the settings and the store
    // take their paths from it, and members are destroyed in reverse, so the store is closed
    // before the folders that hold its file go away.
    test::TemporaryXdgFolders folders;
    QTemporaryDir m_oldRoot;
    DefaultsStore defaults;
    std::unique_ptr<ObjectStore> current;
};

// Success and a failure of another kind both give nullopt, so a comparison with a particular
// ImportError fails in either case instead of passing by accident.
std::optional<Legacy::ImportError> importErrorOf(const tl::expected<Legacy::Counts, Legacy::Failure>& result)
{
    return result ? std::nullopt : result.error().importError();
}

// The second attempt breaks three rules at once: the marker is set, a record is present and the
// folder is not named "Data". Getting alreadyImported back shows that the marker is checked ahead
// of the two others.
TEST_F(LegacyInstallationTest, TheMarkerRefusesBeforeAnyOtherCheck)
{
    writeOldStore();
    defaults.set(QString::fromLatin1(Legacy::markerKey), true);
    auto result = runImport();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().importError(), Legacy::ImportError::alreadyImported);
    EXPECT_EQ(result.error().description(), "The previous installation has already been imported.");

    // Data in this installation and a wrong folder are not even looked at.
    context().insert(oldSession(QStringLiteral("Here"), QStringLiteral("completed"), false));
    ASSERT_TRUE(context().save());
    EXPECT_EQ(importErrorOf(runImport(oldRoot())), Legacy::ImportError::alreadyImported);
}

TEST_F(LegacyInstallationTest, AnyRecordInThisInstallationRefusesTheImportBeforeTheFolderIsExamined)
{
    writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("old"), std::nullopt, false, 0)); });
    // Functions rather than records, so that a fresh record is made for each pass. One kind is
    // present at a time, which means the import has to look at all three kinds and not just at
    // one.
    const std::vector<std::function<std::shared_ptr<PersistentModel>()>> occupants{
        [] { return oldSession(QStringLiteral("Here"), QStringLiteral("completed"), false); },
        [] { return oldItem(QStringLiteral("here"), QStringLiteral("todo"), false, 1); },
        [] { return oldMeeting(QUuid::createUuid(), QStringLiteral("ready")); },
    };
    for (const auto& make : occupants) {
        auto record = make();
        if (auto session = std::dynamic_pointer_cast<FocusSession>(record)) {
            context().insert(session);
        } else if (auto item = std::dynamic_pointer_cast<InboxItem>(record)) {
            context().insert(item);
        } else {
            // A static cast is enough here, because the list above yields three kinds and the
            // other two were ruled out. A fourth kind added to the list needs a branch of its own
            // before this one.
            context().insert(std::static_pointer_cast<Meeting>(record));
        }
        ASSERT_TRUE(context().save());
        // The first folder is valid and the second is not, yet both must give the same error. Were
        // the folder examined first, the second would report invalidDirectory.
        for (const QString& folder : {data(), oldRoot()}) {
            auto result = runImport(folder);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().importError(), Legacy::ImportError::destinationNotEmpty);
            EXPECT_EQ(result.error().description(),
                      "Import before creating data in this installation. Your current data has not been changed.");
        }
        EXPECT_EQ(recordCount(), 1);
        EXPECT_FALSE(markerSet());
        // Takes the record out again so that the next one stands alone; the count of 1 above
        // depends on it.
        context().remove(record);
        ASSERT_TRUE(context().save());
    }
}

TEST_F(LegacyInstallationTest, OnlyAFolderNamedExactlyDataWithItsStoreIsTaken)
{
    // A store in folders of the wrong name, and a "Data" folder without one.
    for (const QString& name : {QStringLiteral("data"), QStringLiteral("Data2")}) {
        const QString store = QDir(oldRoot()).filePath(name + QStringLiteral("/Library/Application Support/default.store"));
        QDir().mkpath(QFileInfo(store).absolutePath());
        // These are real stores, opened successfully, so the folder's name is the one thing left
        // to refuse. "data" differs from "Data" in case alone, and "Data2" merely begins with it.
        ASSERT_TRUE(ObjectStore::open(storeAt(store)).has_value());
    }
    QDir().mkpath(supportFolder());
    // Gives the correctly named folder some content, so it is refused for lacking default.store
    // and not for being missing or empty.
    writeFile(QDir(supportFolder()).filePath(QStringLiteral("other.store")), "x");

    for (const QString& name : {QStringLiteral("data"), QStringLiteral("Data2"), QStringLiteral("Data")}) {
        auto result = runImport(QDir(oldRoot()).filePath(name));
        ASSERT_FALSE(result) << name.toStdString();
        EXPECT_EQ(result.error().importError(), Legacy::ImportError::invalidDirectory);
        EXPECT_EQ(result.error().description(),
                  "Choose the Data folder from your previous Lirva installation. Nothing was imported.");
    }
    expectNothingWritten();
}

TEST_F(LegacyInstallationTest, AnEmptyStoreImportsNothingAndSetsTheMarker)
{
    writeOldStore();
    // The trailing slash is a case of its own: the last component of ".../Data/" is empty when
    // taken naively, so the name check has to cope with it.
    auto result = runImport(data() + QStringLiteral("/"));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(*result, (Legacy::Counts{0, 0, 0}));
    EXPECT_EQ(Legacy::summaryText(*result),
              "Imported 0 Inbox items, 0 Focus sessions, and 0 meetings. The previous installation is unchanged.");
    EXPECT_TRUE(markerSet());
    EXPECT_EQ(recordCount(), 0);
}

TEST_F(LegacyInstallationTest, TheSummaryUsesPlainNumbersAndThePluralWords)
{
    // The numbers go in as inbox items, focus sessions and meetings, in that order. A count of 1
    // keeps the plural words, and the 12345 below gets no group separator.
    EXPECT_EQ(Legacy::summaryText({1, 1, 1}),
              "Imported 1 Inbox items, 1 Focus sessions, and 1 meetings. The previous installation is unchanged.");
    EXPECT_EQ(Legacy::summaryText({12345, 7, 1000}),
              "Imported 12345 Inbox items, 7 Focus sessions, and 1000 meetings. The previous installation is unchanged.");
}

/// The previous settings file, as XML or in the binary format.
enum class PreferencesFormat { xml, binary };

// Runs the settings tests once for each file format. previousSettings() is the common source and
// document() turns it into XML or binary bytes, so both runs expect the same values in the current
// settings.
class LegacySettingsTest : public LegacyInstallationTest, public ::testing::WithParamInterface<PreferencesFormat> {
protected:
    static QVariantMap previousSettings()
    {
        // Integers are written with LL because LongLong is the one integer type xmlValue() knows:
        // a plain int would reach its default branch, convert to an empty list and come out as an
        // empty array.
        return {
            {QStringLiteral("defaultTimerDuration"), QStringLiteral("fiftyMinutes")},
            {QStringLiteral("defaultCustomMinutes"), 35LL},
            {QStringLiteral("focusPresetMinutes"), QVariantList{20LL, 45LL, 75LL}},
            {QStringLiteral("defaultFocusMinutes"), QStringLiteral("45")},  // text, as stored
            {QStringLiteral("appleMusicEnabled"), false},
            {QStringLiteral("youtubeMusicEnabled"), true},
            {QStringLiteral("preferredMediaSource"), QStringLiteral("youtubeMusic")},
            {QStringLiteral("completionNotificationsEnabled"), true},
            {QStringLiteral("animationsEnabled"), false},
            {QStringLiteral("hasDismissedGettingStarted"), true},
            {QStringLiteral("meetingNotes.enabled"), true},
            {QStringLiteral("meetingNotes.hasAcknowledgedConsent"), true},
            {QStringLiteral("meetingNotes.suggestsOnCallStart"), false},
            // "meetingNotes.autoStopsOnCallEnd" is missing: the current value stays.
            {QStringLiteral("meetingNotes.disabledCallAppBundleIDs"),
             QVariantList{QStringLiteral("com.tinyspeck.slackmacgap")}},
            {QStringLiteral("lirva.youtubeMusic.keychainAccount"), QStringLiteral("old-account")},
            {QStringLiteral("meetingNotes.systemAudioPermission"), QStringLiteral("granted")},
            {QStringLiteral("lirva.previousInstallationImported"), false},
            {QStringLiteral("somethingElse"), 1LL},
        };
    }

    // Writes one value and calls itself for the elements of a list. Text is not escaped, so the
    // sample settings must not contain characters such as < or &.
    static QByteArray xmlValue(const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? "<true/>" : "<false/>";
        case QMetaType::LongLong:
            return "<integer>" + QByteArray::number(value.toLongLong()) + "</integer>";
        case QMetaType::QString:
            return "<string>" + value.toString().toUtf8() + "</string>";
        // Whatever is not a bool, a 64-bit integer or a text is taken for a list, so a new value
        // type in the sample settings needs a case above this one.
        default: {
            QByteArray array = "<array>";
            for (const QVariant& element : value.toList()) {
                array += xmlValue(element);
            }
            return array + "</array>";
        }
        }
    }

    // The binary form comes from the application's own serializer, the XML form is put together by
    // hand. The reader is thereby also tried on text that the serializer did not produce.
    static QByteArray document(const QVariantMap& settings, PreferencesFormat format)
    {
        if (format == PreferencesFormat::binary) {
            return plist::serializeBinary(settings);
        }
        QByteArray body = "<dict>\n";
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            body += "\t<key>" + it.key().toUtf8() + "</key>" + xmlValue(it.value()) + "\n";
        }
        return xmlPropertyList(body + "</dict>");
    }
};

// Current values are set beforehand for two keys: one that the previous file lacks and one that it
// has but that must not be copied. Both have to be the same after the import, which separates "not
// copied" from "copied and happens to match".
TEST_P(LegacySettingsTest, TheFifteenSettingsAreCopiedWithTheirStoredTypesAndNoOthers)
{
    const QVariantMap previous = previousSettings();
    writeOldStore();
    writeFile(preferencesPath(), document(previous, GetParam()));
    defaults.set(QStringLiteral("meetingNotes.autoStopsOnCallEnd"), false);
    defaults.set(QStringLiteral("lirva.youtubeMusic.keychainAccount"), QStringLiteral("current-account"));

    auto result = runImport();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(Legacy::importedPreferenceKeys().size(), 15);
    for (const QString& key : Legacy::importedPreferenceKeys()) {
        // A key the previous file lacks is passed over here; the setting concerned is checked by
        // name further down, where the current value must have stayed.
        if (previous.contains(key)) {
            EXPECT_EQ(defaults.object(key), previous.value(key)) << key.toStdString();
            // The values alone do not settle it: QVariant compares numbers of different types by
            // value, so an integer that came back as a real number would still be equal.
            EXPECT_EQ(defaults.object(key).typeId(), previous.value(key).typeId()) << key.toStdString();
        }
    }
    // Text that looks like a number stays text. Turning it into the integer 45 would be a change
    // of the stored type.
    EXPECT_EQ(defaults.object(QStringLiteral("defaultFocusMinutes")), QVariant(QStringLiteral("45")));
    EXPECT_EQ(defaults.object(QStringLiteral("meetingNotes.autoStopsOnCallEnd")), QVariant(false));
    EXPECT_EQ(defaults.object(QStringLiteral("lirva.youtubeMusic.keychainAccount")), QVariant("current-account"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("meetingNotes.systemAudioPermission")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("somethingElse")));
    EXPECT_TRUE(markerSet());
}

TEST_P(LegacySettingsTest, AMissingFileOrOneWithoutATopLevelDictionaryCopiesNoSettingButImportsTheRecords)
{
    // Two passes: no file at all, then a readable property list whose top level is an array. The
    // array holds a setting's name followed by 45, so a reader that took pairs from it would
    // overwrite the 30 set below.
    const std::vector<std::optional<QByteArray>> files{
        std::nullopt,
        GetParam() == PreferencesFormat::binary
            ? plist::serializeBinary(QVariantList{QStringLiteral("defaultFocusMinutes"), 45LL})
            : xmlPropertyList("<array><string>defaultFocusMinutes</string><integer>45</integer></array>"),
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file ? "array" : "missing");
        // Each pass needs a current installation of its own, because the first one leaves the
        // marker and a record, and either would refuse the second import.
        test::TemporaryXdgFolders freshFolders;
        DefaultsStore freshDefaults(freshFolders.preferencesFile());
        auto fresh = ObjectStore::open(storeAt(freshFolders.storeFile()));
        ASSERT_TRUE(fresh);
        QFile::remove(preferencesPath());
        // The previous folder is shared by both passes. Were the store kept, writeOldStore() would
        // add a second item to it and the count of 1 would fail in the second pass.
        QFile::remove(storePath());
        writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("kept"), std::nullopt, false, 0)); });
        if (file) {
            writeFile(preferencesPath(), *file);
        }
        freshDefaults.set(QStringLiteral("defaultFocusMinutes"), 30LL);

        auto result = Legacy::importInstallation(data(), (*fresh)->mainContext(), freshDefaults,
                                                 Legacy::destinationMeetingsFolder());
        ASSERT_TRUE(result) << result.error().description().toStdString();
        EXPECT_EQ(result->inboxItems, 1);
        // The whole dictionary is compared, so an unexpected extra setting fails just as a changed
        // one does. What may be there is the setting made above and the marker.
        EXPECT_EQ(freshDefaults.dictionaryRepresentation(),
                  (QVariantMap{{QStringLiteral("defaultFocusMinutes"), 30LL},
                               {QString::fromLatin1(Legacy::markerKey), true}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LegacySettingsTest,
                         ::testing::Values(PreferencesFormat::xml, PreferencesFormat::binary),
                         [](const auto& info) { return info.param == PreferencesFormat::xml ? "xml" : "binary"; });

TEST_F(LegacyInstallationTest, EveryRecordArrivesAsStoredAndThePreviousFolderIsUnchanged)
{
    const QUuid recordingID = QUuid::createUuid();
    const QUuid readyID = QUuid::createUuid();
    // The previous installation is still open: its records sit in the
    // write-ahead log beside the store file.
    auto old = openOldStore();
    ASSERT_TRUE(old);
    old->mainContext().insert(oldItem(QStringLiteral("Buy milk"), QStringLiteral("todo"), false, 0));
    old->mainContext().insert(oldItem(QStringLiteral("Odd type"), QStringLiteral("whatever"), true, 1));
    old->mainContext().insert(oldItem(QStringLiteral("No type"), std::nullopt, false, 2));
    old->mainContext().insert(oldSession(QStringLiteral("Current"), QStringLiteral("running"), true));
    old->mainContext().insert(oldSession(QStringLiteral("Reset one"), QStringLiteral("idle"), false));
    old->mainContext().insert(oldMeeting(recordingID, QStringLiteral("recording")));
    old->mainContext().insert(oldMeeting(readyID, QStringLiteral("someFutureState")));
    ASSERT_TRUE(old->mainContext().save());
    // Confirms the situation the test is about: as `old` stays open, the log file exists during
    // the import. A copy of default.store alone could miss records that are still in that log.
    ASSERT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-wal")));
    writeFile(preferencesPath(), xmlPropertyList("<dict><key>animationsEnabled</key><false/></dict>"));
    writeFile(QDir(oldAudio(recordingID)).filePath(QStringLiteral("me.caf")), QByteArray(70000, 'm'));
    writeFile(QDir(oldAudio(recordingID)).filePath(QStringLiteral("them.caf")), "them");
    // Taken while the previous store is open, so it includes the log files beside it. The
    // comparison after the import thus also rules out that reading the store wrote to them.
    const auto before = snapshot(oldRoot());

    auto result = runImport();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(*result, (Legacy::Counts{3, 2, 2}));
    EXPECT_EQ(snapshot(oldRoot()), before);

    // Read back from the file, not from what the context holds in memory.
    current.reset();
    current = std::move(*ObjectStore::open(storeAt(folders.storeFile())));
    auto items = context().fetch(sortedBy<InboxItem>("createdAt"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    const auto oldItems = old->mainContext().fetch(sortedBy<InboxItem>("createdAt")).value();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*items)[i]->text.get(), oldItems[i]->text.get());
        EXPECT_EQ((*items)[i]->createdAt.get(), oldItems[i]->createdAt.get());
        EXPECT_EQ((*items)[i]->typeRawValue.get(), oldItems[i]->typeRawValue.get());
        EXPECT_EQ((*items)[i]->isCompleted.get(), oldItems[i]->isCompleted.get());
    }
    // Compared with the literal as well, since the loop shows just that both stores agree. The
    // text is not a known type and must not be dropped or replaced.
    EXPECT_EQ((*items)[1]->typeRawValue.get(), QStringLiteral("whatever"));

    auto sessions = context().fetch(sortedBy<FocusSession>("name"));
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 2u);
    const auto oldSessions = old->mainContext().fetch(sortedBy<FocusSession>("name")).value();
    for (std::size_t i = 0; i < 2; ++i) {
        const FocusSession& a = *(*sessions)[i];
        const FocusSession& b = *oldSessions[i];
        // Compares the fields pairwise in the order written, through references. A field added to
        // FocusSession has to be added on both sides at the same place, or its loss in an import
        // would go unnoticed.
        EXPECT_EQ(std::tie(a.name.get(), a.selectedDuration.get(), a.selectedDurationSeconds.get(), a.customMinutes.get(),
                           a.selectedMinutes.get(), a.startDate.get(), a.endDate.get(), a.pausedRemainingSeconds.get(),
                           a.state.get(), a.completionDate.get(), a.resetDate.get(), a.updatedAt.get(),
                           a.isCurrent.get()),
                  std::tie(b.name.get(), b.selectedDuration.get(), b.selectedDurationSeconds.get(), b.customMinutes.get(),
                           b.selectedMinutes.get(), b.startDate.get(), b.endDate.get(), b.pausedRemainingSeconds.get(),
                           b.state.get(), b.completionDate.get(), b.resetDate.get(), b.updatedAt.get(),
                           b.isCurrent.get()));
    }
    // By name "Current" sorts before "Reset one", so index 0 is the session that was marked as
    // current.
    EXPECT_TRUE((*sessions)[0]->isCurrent.get());

    auto recording = context().fetch(matching<Meeting>(Meeting::withID(recordingID)));
    ASSERT_TRUE(recording);
    ASSERT_EQ(recording->size(), 1u);
    const auto oldRecording = old->mainContext().fetch(matching<Meeting>(Meeting::withID(recordingID))).value().front();
    const Meeting& m = *recording->front();
    // A meeting stored as still recording keeps that state: the import does not decide what became
    // of it.
    EXPECT_EQ(m.stateRawValue.get(), QStringLiteral("recording"));
    EXPECT_EQ(m.segmentsData.get(), oldRecording->segmentsData.get());
    EXPECT_EQ(m.jotsData.get(), oldRecording->jotsData.get());
    EXPECT_EQ(m.notesData.get(), oldRecording->notesData.get());
    EXPECT_EQ(std::tie(m.title.get(), m.sourceAppBundleID.get(), m.sourceAppName.get(), m.startedAt.get(),
                       m.endedAt.get(), m.failureReason.get(), m.isAutoStopEnabled.get(), m.editedNotesMarkdown.get()),
              std::tie(oldRecording->title.get(), oldRecording->sourceAppBundleID.get(), oldRecording->sourceAppName.get(),
                       oldRecording->startedAt.get(), oldRecording->endedAt.get(), oldRecording->failureReason.get(),
                       oldRecording->isAutoStopEnabled.get(), oldRecording->editedNotesMarkdown.get()));
    auto other = context().fetch(matching<Meeting>(Meeting::withID(readyID)));
    ASSERT_EQ(other->size(), 1u);
    EXPECT_EQ(other->front()->stateRawValue.get(), QStringLiteral("someFutureState"));

    EXPECT_EQ(readFile(QDir(newAudio(recordingID)).filePath(QStringLiteral("me.caf"))), QByteArray(70000, 'm'));
    EXPECT_EQ(readFile(QDir(newAudio(recordingID)).filePath(QStringLiteral("them.caf"))), "them");
    // This meeting had no audio folder in the previous installation, so none is made for it.
    EXPECT_FALSE(QFileInfo::exists(newAudio(readyID)));
    EXPECT_EQ(defaults.object(QStringLiteral("animationsEnabled")), QVariant(false));
}

// Three meetings stand for three situations: a folder with one of the two audio files and things
// that are not audio, a folder that is empty, and no folder at all. The empty folder arrives as an
// empty folder, while the missing one stays missing.
TEST_F(LegacyInstallationTest, OnlyTheTwoAudioFilesThatExistAreCopied)
{
    const QUuid onlyThem = QUuid::createUuid();
    const QUuid empty = QUuid::createUuid();
    const QUuid none = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) {
        for (const QUuid& id : {onlyThem, empty, none}) {
            old.insert(oldMeeting(id, QStringLiteral("ready")));
        }
    });
    writeFile(QDir(oldAudio(onlyThem)).filePath(QStringLiteral("them.caf")), "far side");
    writeFile(QDir(oldAudio(onlyThem)).filePath(QStringLiteral("notes.txt")), "not audio");
    // A file with the right name one level too deep. A search through subfolders would find it, a
    // look at the two expected places does not.
    writeFile(QDir(oldAudio(onlyThem)).filePath(QStringLiteral("sub/me.caf")), "nested");
    QDir().mkpath(oldAudio(empty));

    auto result = runImport();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(result->meetings, 3);
    EXPECT_EQ(entryNames(newAudio(onlyThem)), QStringList{"them.caf"});
    EXPECT_EQ(readFile(QDir(newAudio(onlyThem)).filePath(QStringLiteral("them.caf"))), "far side");
    EXPECT_TRUE(QFileInfo(newAudio(empty)).isDir());
    EXPECT_TRUE(entryNames(newAudio(empty)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(newAudio(none)));
}

/// What stands at one place of a meeting's audio in the previous folder.
struct BadAudioCase {
    const char* name;
    // Called with the path of the meeting's folder. The parent exists by then but the folder
    // itself does not, so a case can make it as a folder or put a link in its place.
    std::function<void(const QString& folder)> make;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const BadAudioCase& badCase, std::ostream* out)
{
    *out << badCase.name;
}

class LegacyAudioRefusalTest : public LegacyInstallationTest, public ::testing::WithParamInterface<BadAudioCase> {};

TEST_P(LegacyAudioRefusalTest, FailsWithTheInvalidFolderTextAndRollsEverythingBack)
{
    // Next to the bad meeting stands one with proper audio. Its folder may be copied before the
    // bad one is met, and then there is something to roll back.
    const QUuid good = QUuid::createUuid();
    const QUuid bad = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) {
        old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0));
        old.insert(oldMeeting(good, QStringLiteral("ready")));
        old.insert(oldMeeting(bad, QStringLiteral("ready")));
    });
    writeFile(QDir(oldAudio(good)).filePath(QStringLiteral("me.caf")), "good");
    // The targets of the links really exist, so an import that followed a link would succeed. The
    // refusal therefore comes from the entry being a link and not from a dangling target.
    writeFile(QDir(oldRoot()).filePath(QStringLiteral("elsewhere/me.caf")), "outside");
    QDir().mkpath(QDir(oldRoot()).filePath(QStringLiteral("elsewhere/folder")));
    QDir().mkpath(QFileInfo(oldAudio(bad)).absolutePath());
    GetParam().make(oldAudio(bad));
    writeFile(preferencesPath(), xmlPropertyList("<dict><key>animationsEnabled</key><false/></dict>"));
    const auto before = snapshot(oldRoot());

    auto result = runImport();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().importError(), Legacy::ImportError::invalidDirectory);
    EXPECT_EQ(result.error().description(),
              "Choose the Data folder from your previous Lirva installation. Nothing was imported.");
    expectNothingWritten();
    EXPECT_FALSE(defaults.contains(QStringLiteral("animationsEnabled")));
    EXPECT_EQ(snapshot(oldRoot()), before);
    // The destination folder itself may stay; nothing of the attempt is in it.
    EXPECT_TRUE(entryNames(destination()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LegacyAudioRefusalTest,
    ::testing::Values(
        BadAudioCase{"meLinkedToAFileOutside",
                     [](const QString& folder) {
                         // The link below sits in the meeting's own folder, so five steps up lead
                         // through Meetings, Application Support, Library and Data to the
                         // temporary root, where "elsewhere" is.
                         QDir().mkpath(folder);
                         ASSERT_EQ(::symlink("../../../../../elsewhere/me.caf",
                                             QFile::encodeName(folder + QStringLiteral("/me.caf")).constData()),
                                   0);
                     }},
        BadAudioCase{"themAPipe",
                     [](const QString& folder) {
                         QDir().mkpath(folder);
                         // The first of the two files is in order, so checking that one alone
                         // would not be enough to refuse the folder.
                         writeFile(folder + QStringLiteral("/me.caf"), "me");
                         // Opening a pipe for reading blocks until someone writes to it. The
                         // import has to find out what kind of entry this is without waiting on
                         // it.
                         ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/them.caf")).constData(), 0600), 0);
                     }},
        BadAudioCase{"themAFolder",
                     [](const QString& folder) { QDir().mkpath(folder + QStringLiteral("/them.caf")); }},
        BadAudioCase{"meetingFolderLinkedElsewhere",
                     [](const QString& folder) {
                         // Here the link replaces the meeting's folder and sits directly in
                         // Meetings, one level higher than in the first case, so four steps up
                         // reach the temporary root.
                         ASSERT_EQ(::symlink("../../../../elsewhere/folder", QFile::encodeName(folder).constData()), 0);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LegacyInstallationTest, MeetingFoldersThatNoRecordNamesNeverBlockAnImportAndAreKept)
{
    // Left in this installation's "Meetings" folder: one of a meeting the
    // import brings, holding files of the user's, and one of a meeting the
    // previous installation does not have.
    const QUuid first = QUuid::createUuid();
    const QUuid leftOver = QUuid::createUuid();
    const QUuid stranger = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) {
        old.insert(oldMeeting(first, QStringLiteral("ready")));
        old.insert(oldMeeting(leftOver, QStringLiteral("ready")));
    });
    writeFile(QDir(oldAudio(first)).filePath(QStringLiteral("me.caf")), "first");
    writeFile(QDir(oldAudio(leftOver)).filePath(QStringLiteral("me.caf")), "old");
    writeFile(QDir(newAudio(leftOver)).filePath(QStringLiteral("them.caf")), "half copied");
    // This file has a name the import does not use. Overwriting just the audio files would leave
    // it among the imported ones, and replacing the folder would lose it; neither is allowed.
    writeFile(QDir(newAudio(leftOver)).filePath(QStringLiteral("keep.caf")), "the user's");
    writeFile(QDir(newAudio(stranger)).filePath(QStringLiteral("me.caf")), "stranger");

    auto result = runImport();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(result->meetings, 2);
    EXPECT_TRUE(markerSet());
    // The meeting's folder holds what the previous installation had and nothing else: the earlier
    // content was not merged into it.
    EXPECT_EQ(entryNames(newAudio(leftOver)), QStringList{"me.caf"});
    EXPECT_EQ(readFile(QDir(newAudio(leftOver)).filePath(QStringLiteral("me.caf"))), "old");
    EXPECT_EQ(readFile(QDir(newAudio(stranger)).filePath(QStringLiteral("me.caf"))), "stranger");

    // The folder that was in the way is kept whole under a name no meeting has.
    const QStringList kept =
        QDir(destination()).entryList({folderName(leftOver) + QStringLiteral(".kept-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1) << entryNames(destination()).join(u' ').toStdString();
    const QString keptFolder = QDir(destination()).filePath(kept.first());
    EXPECT_EQ(readFile(QDir(keptFolder).filePath(QStringLiteral("keep.caf"))), "the user's");
    EXPECT_EQ(readFile(QDir(keptFolder).filePath(QStringLiteral("them.caf"))), "half copied");
    // Four names in all: the two imported meetings, the unrelated one and the folder set aside. A
    // staging folder left behind would be a fifth.
    QStringList expected{folderName(first), folderName(leftOver), folderName(stranger), kept.first()};
    expected.sort();
    EXPECT_EQ(entryNames(destination()), expected);
}

/// The user's own folder, outside Lirva's: what a link in Lirva's folders
/// may point to, and must never lose.
class LegacyLinkTest : public LegacyInstallationTest {
protected:
    LegacyLinkTest()
    {
        writeFile(documents() + QStringLiteral("/report.txt"), "report");
        writeFile(documents() + QStringLiteral("/photos/summer.jpg"), "summer");
        // Taken before a test makes a link, as the state to which expectDocumentsUnchanged()
        // compares the folder afterwards.
        m_documentsBefore = snapshot(documents());
    }

    QString documents() const { return QDir(folders.root()).filePath(QStringLiteral("Documents")); }
    QString staging() const { return QDir(destination()).filePath(QStringLiteral(".import-in-progress")); }
    void linkToDocuments(const QString& at)
    {
        QDir().mkpath(QFileInfo(at).absolutePath());
        // The link holds an absolute path, so it still leads to the documents if the import moves
        // it to another folder.
        ASSERT_EQ(::symlink(QFile::encodeName(documents()).constData(), QFile::encodeName(at).constData()), 0);
    }
    void expectDocumentsUnchanged() const
    {
        EXPECT_EQ(snapshot(documents()), m_documentsBefore);
        // Three entries: the report, the photos folder and the picture in it. This keeps the
        // comparison from passing on two empty snapshots.
        EXPECT_EQ(m_documentsBefore.size(), 3u);
    }
    static bool somethingAt(const QString& path)
    {
        struct stat status {};
        // lstat looks at the entry itself, so a link whose target is gone still counts as
        // something. QFileInfo::exists() follows links and would report nothing there.
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
    }

    /// An import of one meeting with audio, stopped as a crash would stop it
    /// right after its records were saved.
    QUuid importCutShortAfterTheSave()
    {
        const QUuid id = QUuid::createUuid();
        writeOldStore([&](ModelContext& old) { old.insert(oldMeeting(id, QStringLiteral("ready"))); });
        writeFile(QDir(oldAudio(id)).filePath(QStringLiteral("me.caf")), "me");
        // The last argument is asked at the steps of the import, and returning true stops it there
        // as if the process had ended. At recordsSaved the records are in the store while settings
        // and audio still wait in the staging folder.
        auto cut = Legacy::importInstallation(data(), context(), defaults, destination(),
                                              [](Legacy::ImportStep step) { return step == Legacy::ImportStep::recordsSaved; });
        EXPECT_FALSE(cut);
        // Confirms the state the callers build on: the audio has not been moved into place yet, so
        // there is work left for the next launch.
        EXPECT_TRUE(somethingAt(QDir(staging()).filePath(folderName(id))));
        return id;
    }

    /// What the launch says of the interrupted import, as a user other than
    /// root sees the files: root reads and writes through permissions, so
    /// the files are handed to another user, who becomes this thread's
    /// file-system user for the launch. Sets `skipped` when this process
    /// cannot give up root's access.
    std::optional<QString> finishInterruptedImportAsTheUser(bool& skipped)
    {
        skipped = false;
        // An ordinary user is already held to the permission bits, so the launch can run as it is.
        if (::geteuid() != 0) {
            return Legacy::finishInterruptedImport(context(), defaults, destination());
        }
        QDirIterator it(folders.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // The root is listed separately because the iterator yields what is below a folder and not
        // the folder itself.
        std::vector<QString> paths{folders.root()};
        while (it.hasNext()) {
            paths.push_back(it.next());
        }
        for (const QString& path : paths) {
            // lchown changes a link itself and not what it points to, so nothing outside the
            // temporary folders changes hands.
            EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
        }
        ::setfsuid(65534);
        // setfsuid reports no error and returns the id that was in force before the call. Asking
        // for the same id a second time therefore returns 65534 exactly when the first call took
        // effect.
        const bool dropped = ::setfsuid(65534) == 65534;
        auto problem = Legacy::finishInterruptedImport(context(), defaults, destination());
        ::setfsuid(0);
        // The launch has run in either case, so `problem` means something only if `skipped` is
        // false, and callers have to look at that first.
        skipped = !dropped;
        return problem;
    }

private:
    std::map<QString, QByteArray> m_documentsBefore;
};

TEST_F(LegacyLinkTest, AStagingFolderThatIsALinkIsRemovedAsALinkAtLaunchAndByAnImport)
{
    linkToDocuments(staging());
    // The name being taken is enough to count as an interrupted import, even though no import has
    // run here and the entry is a link.
    EXPECT_TRUE(Legacy::hasInterruptedImport(destination()));
    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
    EXPECT_FALSE(somethingAt(staging()));
    EXPECT_FALSE(Legacy::hasInterruptedImport(destination()));
    expectDocumentsUnchanged();

    // The same obstacle again, but now an import meets it without a launch in between.
    linkToDocuments(staging());
    writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0)); });
    auto result = runImport();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_FALSE(somethingAt(staging()));
    expectDocumentsUnchanged();
}

TEST_F(LegacyLinkTest, LinksInsideTheStagingFolderAreRemovedAsLinks)
{
    // A meeting folder in the way of a staged one was once moved into the
    // staging folder as "replaced-<id>", after whatever had that name was
    // removed: here a link of that name, and another deeper in.
    const QUuid id = importCutShortAfterTheSave();
    // A folder already stands where the staged audio has to go, so finishing the import must deal
    // with it before the move. The imported "me" has to end up there, not "left over".
    writeFile(QDir(newAudio(id)).filePath(QStringLiteral("me.caf")), "left over");
    linkToDocuments(QDir(staging()).filePath(QStringLiteral("replaced-") + folderName(id)));
    linkToDocuments(QDir(staging()).filePath(QStringLiteral("previous-store/documents")));

    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
    EXPECT_TRUE(markerSet());
    EXPECT_FALSE(somethingAt(staging()));
    EXPECT_EQ(readFile(QDir(newAudio(id)).filePath(QStringLiteral("me.caf"))), "me");
    expectDocumentsUnchanged();
}

TEST_F(LegacyLinkTest, AStagedMeetingFolderThatIsALinkIsNeverMovedIntoPlace)
{
    const QUuid id = importCutShortAfterTheSave();
    const QString staged = QDir(staging()).filePath(folderName(id));
    // The staged folder has to go completely, since a link cannot be made under a name that is
    // taken.
    ASSERT_TRUE(QDir(staged).removeRecursively());
    linkToDocuments(staged);

    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
    // The records were saved before the stop, so the import counts as done even though this
    // meeting's audio was not taken over.
    EXPECT_TRUE(markerSet());
    EXPECT_FALSE(somethingAt(newAudio(id)));
    EXPECT_FALSE(somethingAt(staging()));
    expectDocumentsUnchanged();

    // Deleting the meeting later finds no folder of it to remove.
    Meeting::deleteRecordingDirectory(id);
    expectDocumentsUnchanged();
}

TEST_F(LegacyLinkTest, WhatStandsWhereTheStagingFolderGoesNeverBlocksAnImport)
{
    const struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"a file", [](const QString& at) { writeFile(at, "in the way"); }},
        {"a pipe",
         [](const QString& at) {
             // mkfifo does not make parent folders; the file case needs no such line because
             // writeFile() makes them.
             QDir().mkpath(QFileInfo(at).absolutePath());
             ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
         }},
    };
    writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0)); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared by the next launch.
        c.make(staging());
        // A plain file or a pipe under that name is reported just as a folder is, which is what
        // brings the launch to clear it away.
        EXPECT_TRUE(Legacy::hasInterruptedImport(destination()));
        EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
        EXPECT_FALSE(somethingAt(staging()));
    }
    // And by an import.
    cases[1].make(staging());
    auto result = runImport();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(result->inboxItems, 1);
    EXPECT_FALSE(somethingAt(staging()));
}

TEST_F(LegacyLinkTest, AStagingFolderThatCannotBeReadIsReportedAtLaunch)
{
    importCutShortAfterTheSave();
    // With no permission bits left the folder can be neither listed nor entered, so the launch
    // cannot tell what the import had got to.
    ASSERT_EQ(::chmod(QFile::encodeName(staging()).constData(), 0), 0);

    bool skipped = false;
    const std::optional<QString> problem = finishInterruptedImportAsTheUser(skipped);
    // Restored before the other checks: one that ends the test early would otherwise leave a
    // folder that an ordinary user's cleanup cannot empty, and the second launch below needs to
    // read it.
    ASSERT_EQ(::chmod(QFile::encodeName(staging()).constData(), 0700), 0);
    if (skipped) {
        GTEST_SKIP() << "this process cannot give up root's access to files";
    }

    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, QStringLiteral("An interrupted import could not be finished. The folder %1 could not be "
                                       "read: Permission denied. Lirva tries again at the next launch.")
                            .arg(staging()));
    // Without the marker, and with the staging folder kept, the next launch can still tell that
    // there is something to finish. Setting it here would declare an import complete whose audio
    // is not in place.
    EXPECT_FALSE(markerSet());
    EXPECT_TRUE(Legacy::hasInterruptedImport(destination()));

    // Once it can be read, the next launch finishes the import.
    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
    EXPECT_TRUE(markerSet());
    EXPECT_FALSE(Legacy::hasInterruptedImport(destination()));
}

/// A staged meeting folder's permissions, and what the launch says of it.
struct StagedFolderCase {
    const char* name;
    mode_t mode;
    // Contains %1 for the path of the staged folder, which is known only once the test has made
    // it.
    const char* sentence;
};

void PrintTo(const StagedFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class LegacyStagedFolderTest : public LegacyLinkTest, public ::testing::WithParamInterface<StagedFolderCase> {};

// The message has to name the staged folder, where the obstacle is, and not the destination of the
// move. The test compares the complete sentence, then restores the permissions and lets a second
// launch finish the job.
TEST_P(LegacyStagedFolderTest, AStagedMeetingFolderThatCannotBeMovedIsNamedNotThePlaceItGoesTo)
{
    const QUuid id = importCutShortAfterTheSave();
    const QString staged = QDir(staging()).filePath(folderName(id));
    ASSERT_EQ(::chmod(QFile::encodeName(staged).constData(), GetParam().mode), 0);
    bool skipped = false;
    const std::optional<QString> problem = finishInterruptedImportAsTheUser(skipped);
    ASSERT_EQ(::chmod(QFile::encodeName(staged).constData(), 0700), 0);
    if (skipped) {
        GTEST_SKIP() << "this process cannot give up root's access to files";
    }
    ASSERT_TRUE(problem.has_value());
    // Two insertions: the inner one puts the folder's path into the case's sentence, the outer one
    // puts that sentence into the frame common to both cases.
    EXPECT_EQ(problem->toStdString(), QStringLiteral("An interrupted import could not be finished. %1 Lirva tries "
                                                     "again at the next launch.")
                                          .arg(QString::fromLatin1(GetParam().sentence).arg(staged))
                                          .toStdString());
    EXPECT_FALSE(somethingAt(newAudio(id)));
    EXPECT_FALSE(markerSet());

    // Once it can be moved, the next launch finishes the import.
    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
    EXPECT_TRUE(markerSet());
    EXPECT_EQ(readFile(QDir(newAudio(id)).filePath(QStringLiteral("me.caf"))), "me");
}

// Mode 0 already fails when the folder is read. Mode 0500 lets reading pass and fails at the move,
// because a folder that changes its parent has its own ".." entry rewritten. The two cases
// therefore reach two different messages.
INSTANTIATE_TEST_SUITE_P(
    Permissions, LegacyStagedFolderTest,
    ::testing::Values(StagedFolderCase{"unreadable", 0, "The folder %1 could not be read: Permission denied."},
                      // A folder that moves to another folder must be writable itself.
                      StagedFolderCase{"readOnly", 0500,
                                       "The folder %1 could not be moved into place: Permission denied."}),
    [](const auto& info) { return std::string(info.param.name); });

/// What stands where an interrupted import's staged settings should be.
struct ForeignSettingsCase {
    const char* name;
    // `at` is where the staged settings were, already cleared; `elsewhere` is a valid settings
    // file outside the staging folder, which just the link case uses.
    std::function<void(const QString& at, const QString& elsewhere)> make;
};

void PrintTo(const ForeignSettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class LegacyForeignSettingsTest : public LegacyLinkTest, public ::testing::WithParamInterface<ForeignSettingsCase> {};

TEST_P(LegacyForeignSettingsTest, TheLaunchFinishesTheSavedImportWithoutThemAndSaysSo)
{
    // Written before the import is cut short, so that there are settings to stage.
    writeFile(preferencesPath(), xmlPropertyList("<dict><key>animationsEnabled</key><false/></dict>"));
    const QUuid id = importCutShortAfterTheSave();
    const QString settings = QDir(staging()).filePath(QStringLiteral("settings.plist"));
    // A settings file elsewhere, which a link may point to.
    const QString elsewhere = QDir(folders.root()).filePath(QStringLiteral("elsewhere.plist"));
    // Valid content with a setting the import copies: if the launch followed the link,
    // animationsEnabled would appear in the current settings, and the check below would fail.
    writeFile(elsewhere, plist::serializeBinary(QVariantMap{{QStringLiteral("animationsEnabled"), false}}));
    // Also proves that the import had staged a settings file, because removing one that is not
    // there fails.
    ASSERT_TRUE(QFile::remove(settings));
    GetParam().make(settings, elsewhere);

    const auto problem = Legacy::finishInterruptedImport(context(), defaults, destination());
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, QStringLiteral("An interrupted import was finished without its settings, because %1 is not a "
                                       "file Lirva wrote. The imported records and meeting audio are in place; your "
                                       "settings were not changed.")
                            .arg(settings));
    // Nothing is half done: the records, their audio and the marker are in,
    // the settings as they were.
    EXPECT_EQ(count<Meeting>(), 1);
    EXPECT_EQ(readFile(QDir(newAudio(id)).filePath(QStringLiteral("me.caf"))), "me");
    // The marker is set in spite of the missing settings. Otherwise the launch would have to try
    // again each time, with a file that cannot be recovered.
    EXPECT_TRUE(markerSet());
    EXPECT_FALSE(defaults.contains(QStringLiteral("animationsEnabled")));
    EXPECT_FALSE(somethingAt(staging()));
    EXPECT_TRUE(somethingAt(elsewhere));
    expectDocumentsUnchanged();
    // Said once: the next launch finds nothing to finish.
    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LegacyForeignSettingsTest,
    ::testing::Values(
        ForeignSettingsCase{"aLinkToASettingsFile",
                            [](const QString& at, const QString& elsewhere) {
                                ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                                                    QFile::encodeName(at).constData()),
                                          0);
                            }},
        ForeignSettingsCase{"aPipe",
                            [](const QString& at, const QString&) {
                                ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
                            }},
        ForeignSettingsCase{"aFolder", [](const QString& at, const QString&) { ASSERT_TRUE(QDir().mkpath(at)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LegacyLinkTest, AStagingFolderReplacedByALinkAfterTheSaveIsRemovedAsALinkAndTheLaunchSaysSo)
{
    const QUuid id = importCutShortAfterTheSave();
    const QString moved = QDir(folders.root()).filePath(QStringLiteral("moved-staging"));
    // The real staging folder is moved away whole and then linked to from its old place. Its
    // content is exactly what the import wrote, so the link is the one thing the launch can object
    // to.
    ASSERT_TRUE(QDir().rename(staging(), moved));
    ASSERT_EQ(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(staging()).constData()), 0);
    const auto before = snapshot(moved);

    const auto problem = Legacy::finishInterruptedImport(context(), defaults, destination());
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, QStringLiteral("An interrupted import could not be finished, because %1 was not the folder "
                                       "Lirva made; it was removed. The records already in Lirva were kept; the "
                                       "settings and meeting audio of the import were not applied.")
                            .arg(staging()));
    EXPECT_FALSE(somethingAt(staging()));
    EXPECT_EQ(snapshot(moved), before) << "what the link pointed to is untouched";
    EXPECT_EQ(count<Meeting>(), 1);
    EXPECT_FALSE(somethingAt(newAudio(id)));
    // Its records are in: nothing offers the import again.
    EXPECT_TRUE(markerSet());
    // Read through a fresh object, which shows that the marker has reached the settings file and
    // is not just held in memory.
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).boolean(QString::fromLatin1(Legacy::markerKey)), true);
    expectDocumentsUnchanged();
}

TEST_F(LegacyLinkTest, AStagingFolderReplacedWhileTheFilesAreCopiedIsRefusedBeforeAnythingIsWritten)
{
    const QUuid id = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) { old.insert(oldMeeting(id, QStringLiteral("ready"))); });
    writeFile(QDir(oldAudio(id)).filePath(QStringLiteral("me.caf")), "me");
    writeFile(preferencesPath(), xmlPropertyList("<dict><key>animationsEnabled</key><false/></dict>"));
    // Runs the two halves of an import separately: prepareImport() copies into the staging folder,
    // and commitImport() writes to the current installation. The gap between them is where the
    // folder gets replaced.
    auto prepared = Legacy::prepareImport(data(), destination(), defaults.dictionaryRepresentation());
    ASSERT_TRUE(prepared) << prepared.error().description().toStdString();
    ASSERT_TRUE(QDir(staging()).removeRecursively());
    linkToDocuments(staging());

    auto result = Legacy::commitImport(std::move(*prepared), context(), defaults, destination());
    ASSERT_FALSE(result);
    // The link leads to a real folder, and still the text is "Not a directory": the entry itself
    // was examined, not its target.
    EXPECT_EQ(result.error().description().toStdString(),
              QStringLiteral("The folder %1 could not be read: Not a directory.").arg(staging()).toStdString());
    // The destination must list no entry, and a link would be one, so the link under the staging
    // name has to be gone too.
    expectNothingWritten();
    EXPECT_FALSE(defaults.contains(QStringLiteral("animationsEnabled")));
    expectDocumentsUnchanged();
}

TEST_F(LegacyInstallationTest, SettingsThatCannotBeSavedAfterTheRecordsAreSayWhatIsLeftAndTheNextLaunchFinishes)
{
    const QUuid id = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) { old.insert(oldMeeting(id, QStringLiteral("ready"))); });
    writeFile(QDir(oldAudio(id)).filePath(QStringLiteral("me.caf")), "me");
    writeFile(preferencesPath(), xmlPropertyList("<dict><key>animationsEnabled</key><false/></dict>"));
    {
        // A disk that takes no more: every rename of the settings fails.
        DefaultsStore full(folders.preferencesFile(), [](FileWriteStep step) { return step == FileWriteStep::rename ? ENOSPC : 0; });
        auto result = Legacy::importInstallation(data(), context(), full, destination());
        ASSERT_FALSE(result);
        // Only the beginning and the end are compared, since the reason between them comes from
        // the failed write.
        EXPECT_TRUE(result.error().description().startsWith(
            "The records were imported, but the import could not be finished. The settings could not be saved: "))
            << result.error().description().toStdString();
        EXPECT_TRUE(result.error().description().endsWith(" Lirva finishes it at the next launch."))
            << result.error().description().toStdString();
    }
    EXPECT_TRUE(Legacy::hasInterruptedImport(destination()));

    // A new object that reads the file, because `full` may hold values in memory that it could not
    // save. The marker must be missing here, or the launch would take the import for finished.
    DefaultsStore settings(folders.preferencesFile());
    EXPECT_FALSE(settings.contains(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_EQ(Legacy::finishInterruptedImport(context(), settings, destination()), std::nullopt);
    EXPECT_TRUE(settings.boolean(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_TRUE(settings.contains(QStringLiteral("animationsEnabled")));
    EXPECT_EQ(readFile(QDir(newAudio(id)).filePath(QStringLiteral("me.caf"))), "me");
    EXPECT_FALSE(Legacy::hasInterruptedImport(destination()));
}

/// Where an import is stopped as a crash would stop it: after the n-th
/// passing of a step.
struct InterruptionCase {
    Legacy::ImportStep step;
    int occurrence;
    // Whether the records were already in the store at this point. This decides what is expected
    // of the next launch: finish the import if so, undo it if not.
    bool recordsSaved;
};

void PrintTo(const InterruptionCase& c, std::ostream* out)
{
    *out << "step " << int(c.step) << " #" << c.occurrence;
}

class LegacyImportInterruptionTest : public LegacyInstallationTest,
                                     public ::testing::WithParamInterface<InterruptionCase> {
protected:
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    // The two meetings have different audio files with different content, so a folder that ended
    // up under the wrong meeting would be noticed.
    void SetUp() override
    {
        writeOldStore([&](ModelContext& old) {
            old.insert(oldItem(QStringLiteral("an item"), QStringLiteral("todo"), false, 0));
            old.insert(oldSession(QStringLiteral("Deep work"), QStringLiteral("completed"), false));
            old.insert(oldMeeting(first, QStringLiteral("ready")));
            old.insert(oldMeeting(second, QStringLiteral("ready")));
        });
        writeFile(QDir(oldAudio(first)).filePath(QStringLiteral("me.caf")), "first me");
        writeFile(QDir(oldAudio(second)).filePath(QStringLiteral("them.caf")), "second them");
        writeFile(preferencesPath(), xmlPropertyList("<dict><key>animationsEnabled</key><false/>"
                                                     "<key>defaultFocusMinutes</key><integer>40</integer></dict>"));
    }

    /// Everything of the previous installation is here, once.
    void expectImported(ModelContext& context, const DefaultsStore& settings)
    {
        EXPECT_EQ(context.fetchCount<InboxItem>().value_or(-1), 1);
        EXPECT_EQ(context.fetchCount<FocusSession>().value_or(-1), 1);
        EXPECT_EQ(context.fetchCount<Meeting>().value_or(-1), 2);
        QStringList folders{folderName(first), folderName(second)};
        folders.sort();
        // An exact list: neither the staging folder nor a folder set aside may remain.
        EXPECT_EQ(entryNames(destination()), folders);
        EXPECT_EQ(readFile(QDir(newAudio(first)).filePath(QStringLiteral("me.caf"))), "first me");
        EXPECT_EQ(readFile(QDir(newAudio(second)).filePath(QStringLiteral("them.caf"))), "second them");
        // A missing setting also reads as false, so the next line proves something only together
        // with this one.
        EXPECT_TRUE(settings.contains(QStringLiteral("animationsEnabled")));
        EXPECT_FALSE(settings.boolean(QStringLiteral("animationsEnabled")));
        EXPECT_EQ(settings.integer(QStringLiteral("defaultFocusMinutes")), 40);
        EXPECT_TRUE(settings.boolean(QString::fromLatin1(Legacy::markerKey)));
    }
};

TEST_P(LegacyImportInterruptionTest, TheNextLaunchFinishesOrUndoesItAndTheNextImportSucceeds)
{
    const InterruptionCase c = GetParam();
    int passed = 0;
    {
        DefaultsStore settings(folders.preferencesFile());
        // Counts the passes of the wanted step and stops at the n-th. For meetingFolderMoved and
        // 2, the first pass raises the count to 1 and goes on, the second raises it to 2 and
        // stops, with one meeting folder moved after the other.
        auto cut = Legacy::importInstallation(data(), context(), settings, destination(),
                                              [&](Legacy::ImportStep step) { return step == c.step && ++passed == c.occurrence; });
        ASSERT_FALSE(cut);
        // The import could also have failed for another reason. The count shows that it was
        // stopped at the wanted point.
        ASSERT_EQ(passed, c.occurrence);
    }

    // The next launch: the store and the settings as the files hold them.
    current.reset();
    auto reopened = ObjectStore::open(storeAt(folders.storeFile()));
    ASSERT_TRUE(reopened);
    ModelContext& context = (*reopened)->mainContext();
    DefaultsStore settings(folders.preferencesFile());
    EXPECT_EQ(Legacy::hasInterruptedImport(destination()), true);
    EXPECT_EQ(Legacy::finishInterruptedImport(context, settings, destination()), std::nullopt);
    EXPECT_FALSE(Legacy::hasInterruptedImport(destination()));

    // Saving the records is the turning point. From there on the launch completes the import, and
    // a further one is refused; before it, the launch clears the destination and the import can be
    // run again from the start.
    if (c.recordsSaved) {
        expectImported(context, settings);
        auto again = Legacy::importInstallation(data(), context, settings, destination());
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().importError(), Legacy::ImportError::alreadyImported);
        return;
    }
    EXPECT_EQ(context.fetchCount<Meeting>().value_or(-1), 0);
    EXPECT_FALSE(settings.contains(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_FALSE(settings.contains(QStringLiteral("animationsEnabled")));
    EXPECT_TRUE(entryNames(destination()).isEmpty()) << entryNames(destination()).join(u' ').toStdString();
    auto retry = Legacy::importInstallation(data(), context, settings, destination());
    ASSERT_TRUE(retry) << retry.error().description().toStdString();
    expectImported(context, settings);
}

// The two "meetingFolder" steps occur twice because the previous installation has two meetings.
// With 1 the import stops between the folders, with 2 after the last of them.
INSTANTIATE_TEST_SUITE_P(
    EachStep, LegacyImportInterruptionTest,
    ::testing::Values(InterruptionCase{Legacy::ImportStep::meetingFolderCopied, 1, false},
                      InterruptionCase{Legacy::ImportStep::meetingFolderCopied, 2, false},
                      InterruptionCase{Legacy::ImportStep::settingsStaged, 1, false},
                      InterruptionCase{Legacy::ImportStep::recordsSaved, 1, true},
                      InterruptionCase{Legacy::ImportStep::meetingFolderMoved, 1, true},
                      InterruptionCase{Legacy::ImportStep::meetingFolderMoved, 2, true},
                      InterruptionCase{Legacy::ImportStep::settingsWritten, 1, true},
                      InterruptionCase{Legacy::ImportStep::markerWritten, 1, true}));

/// Set in the child of the killed-import test: the previous "Data" folder,
/// and where to wait to be killed ("<step> <occurrence>", step -1 before the
/// import begins).
constexpr const char* importChildSource = "LIRVA_IMPORT_CHILD_SOURCE";
constexpr const char* importChildPause = "LIRVA_IMPORT_CHILD_PAUSE";

/// The child's side: the import over the store and settings of the child's
/// own folders. At the point its parent names it says "paused" and waits for
/// a line before it goes on.
TEST(ImportChild, Imports)
{
    const QString source = qEnvironmentVariable(importChildSource);
    // The test is part of the same program, so it also comes up in an ordinary run. There the
    // variable is not set and it steps aside.
    if (source.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of the killed-import test";
    }
    const QStringList pause = qEnvironmentVariable(importChildPause).split(u' ');
    ASSERT_EQ(pause.size(), 2);
    const int pauseStep = pause[0].toInt();
    const int pauseOccurrence = pause[1].toInt();
    // The paths come from the application's own functions, which follow the XDG variables the
    // parent set for this process.
    auto store = ObjectStore::open(storeAt(paths::defaultStoreFile()));
    ASSERT_TRUE(store) << store.error().description().toStdString();
    DefaultsStore settings(paths::preferencesFile());
    std::map<int, int> passed;
    const auto reached = [&](int step) {
        // The counter moves only when the wanted step is passed, since && stops at the first false
        // part. For "4 2" the first pass of step 4 goes by and the second one pauses.
        if (step == pauseStep && ++passed[step] == pauseOccurrence) {
            // std::endl flushes the line. Output to a pipe is buffered, so without it the text
            // could stay in this process while the parent waits for it.
            std::cout << "paused" << std::endl;
            std::string line;
            // Holds the import at this very point. A line from the parent releases it, as does the
            // end of the input when the parent is gone, so a child is not left waiting for good.
            std::getline(std::cin, line);
        }
        // Returning false lets the import go on: this child is not stopped from within, the parent
        // kills it.
        return false;
    };
    // Stands for the moment before the import. With a pause of "-1 1" the child waits here, after
    // its store and settings have been opened.
    reached(-1);
    auto imported = Legacy::importInstallation(source, (*store)->mainContext(), settings,
                                               Legacy::destinationMeetingsFolder(),
                                               [&](Legacy::ImportStep step) { return reached(int(step)); });
    ASSERT_TRUE(imported) << imported.error().description().toStdString();
}

/// A previous installation of many meetings with audio, imported by child
/// processes that are killed part-way.
class LegacyKilledImportTest : public LegacyInstallationTest {
protected:
    static constexpr int meetings = 24;
    std::vector<QUuid> ids;

    void SetUp() override
    {
        for (int i = 0; i < meetings; ++i) {
            ids.push_back(QUuid::createUuid());
        }
        writeOldStore([&](ModelContext& old) {
            old.insert(oldItem(QStringLiteral("an item"), QStringLiteral("todo"), false, 0));
            old.insert(oldSession(QStringLiteral("Deep work"), QStringLiteral("completed"), false));
            for (const QUuid& id : ids) {
                old.insert(oldMeeting(id, QStringLiteral("ready")));
            }
        });
        for (const QUuid& id : ids) {
            for (const char* name : {"me.caf", "them.caf"}) {
                writeFile(QDir(oldAudio(id)).filePath(QString::fromLatin1(name)), audioOf(id, name));
            }
        }
        writeFile(preferencesPath(), xmlPropertyList("<dict><key>defaultFocusMinutes</key><integer>40</integer></dict>"));
    }

    // The content is made from the meeting's id and the file's name, so a file that lands in the
    // wrong folder or is cut short differs from what is expected.
    static QByteArray audioOf(const QUuid& id, const char* name)
    {
        return (id.toByteArray() + name).repeated(4096);  // about 160 KiB
    }

    /// Everything of the previous installation is in `root`'s folders, once.
    void expectImported(ModelContext& context, const DefaultsStore& settings, const QString& destination)
    {
        EXPECT_EQ(context.fetchCount<InboxItem>().value_or(-1), 1);
        EXPECT_EQ(context.fetchCount<FocusSession>().value_or(-1), 1);
        EXPECT_EQ(context.fetchCount<Meeting>().value_or(-1), meetings);
        // The number of entries must equal the number of meetings, which leaves no room for a
        // staging folder. The loop below then looks at each meeting by name.
        EXPECT_EQ(entryNames(destination).size(), meetings) << entryNames(destination).join(u' ').toStdString();
        for (const QUuid& id : ids) {
            for (const char* name : {"me.caf", "them.caf"}) {
                const QString path = QDir(QDir(destination).filePath(folderName(id))).filePath(QString::fromLatin1(name));
                // Compared with == inside EXPECT_TRUE so that a difference prints the path and not
                // the bytes of two large files.
                EXPECT_TRUE(readFile(path) == audioOf(id, name)) << path.toStdString();
            }
        }
        EXPECT_EQ(settings.integer(QStringLiteral("defaultFocusMinutes")), 40);
        EXPECT_TRUE(settings.boolean(QString::fromLatin1(Legacy::markerKey)));
    }
};

/// Where a child is killed: while it waits after the `occurrence`-th pass of
/// `step` (-1: before the import begins), or, with `afterUs`, that many
/// microseconds after it goes on from there, wherever it has got to.
struct KillPoint {
    int step;
    int occurrence;
    // Absent means the child is killed while it still waits. A value of 0 is different: the child
    // is released first and then killed without a further delay.
    std::optional<int> afterUs;
};

// Works in three passes over the same list: start a child for each kill point, then bring each to
// its pause and kill it, then act as the next launch on the folders it left. The children have
// separate folders and read the same previous installation, so they can run side by side.
TEST_F(LegacyKilledImportTest, AnImportKilledAnywhereIsFinishedOrUndoneByTheNextLaunchAndTheNextImportSucceeds)
{
    using Step = Legacy::ImportStep;
    const auto at = [](std::optional<Step> step, int occurrence, std::optional<int> afterUs = std::nullopt) {
        return KillPoint{step ? int(*step) : -1, occurrence, afterUs};
    };
    // Points without a time stop at a known place between two steps. Those with a time land
    // somewhere in the work that follows, so their outcome is not fixed and the checks below
    // accept either one.
    const std::vector<KillPoint> points{
        at(std::nullopt, 1, 0),    at(std::nullopt, 1, 2000),  at(std::nullopt, 1, 8000),
        at(Step::meetingFolderCopied, 1),          at(Step::meetingFolderCopied, 1, 100),
        at(Step::meetingFolderCopied, meetings / 2, 300),      at(Step::meetingFolderCopied, meetings),
        at(Step::settingsStaged, 1),               at(Step::settingsStaged, 1, 50),
        at(Step::settingsStaged, 1, 500),          at(Step::recordsSaved, 1),
        at(Step::recordsSaved, 1, 50),             at(Step::meetingFolderMoved, 1),
        at(Step::meetingFolderMoved, meetings / 2, 20),        at(Step::meetingFolderMoved, meetings),
        at(Step::settingsWritten, 1),              at(Step::settingsWritten, 1, 10),
        at(Step::markerWritten, 1),                at(Step::markerWritten, 1, 10),
    };

    struct Run {
        // Declared before the process so that it is destroyed after it: the child is gone before
        // its folders are removed.
        QTemporaryDir root;
        QProcess process;
        QByteArray output;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const KillPoint& point : points) {
        auto run = std::make_unique<Run>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Redirecting TMPDIR as well puts the child's temporary files in a folder of their own,
        // where leftovers can be found afterwards.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const QString folder = run->root.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            // Owner-only access is what XDG_RUNTIME_DIR calls for; the other three folders simply
            // get the same.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), folder);
        }
        environment.insert(QString::fromLatin1(importChildSource), data());
        environment.insert(QString::fromLatin1(importChildPause),
                           QString::number(point.step) + u' ' + QString::number(point.occurrence));
        run->process.setProcessEnvironment(environment);
        run->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same test program with a filter that leaves just the child's test to run.
        run->process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ImportChild.*")});
        runs.push_back(std::move(run));
    }

    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = *runs[i];
        QElapsedTimer waited;
        waited.start();
        // Looks for a line that holds nothing but "paused", as the child also prints the test
        // framework's own lines. The loop ends when that line has come, when the child has ended,
        // or after 60 seconds, and the check after it tells these apart.
        while (!run.output.contains("\npaused\n") && run.process.state() != QProcess::NotRunning
               && waited.elapsed() < 60000) {
            run.process.waitForReadyRead(100);
            // Collected over the rounds, since the line may arrive in pieces.
            run.output += run.process.readAllStandardOutput();
        }
        ASSERT_TRUE(run.output.contains("\npaused\n")) << "run " << i << " ended before its point: " << run.output.toStdString();
        if (points[i].afterUs) {
            run.process.write("go\n");
            // write() only fills QProcess's buffer, and no event loop runs here. Without this wait
            // the child might not get its line before it is killed.
            run.process.waitForBytesWritten();
            ::usleep(static_cast<useconds_t>(*points[i].afterUs));
        }
        ::kill(static_cast<pid_t>(run.process.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no cleanup of the child runs. Waiting for its end makes
        // sure that it no longer holds the store open when the next pass reads it.
        ASSERT_TRUE(run.process.waitForFinished(20000));
    }

    int finished = 0;
    int undone = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "killed at step " << points[i].step << " #" << points[i].occurrence << " +"
                                        << points[i].afterUs.value_or(0) << " us");
        const QDir root(runs[i]->root.path());
        // The child's folders as the application names them.
        const QString support = root.filePath(QStringLiteral("XDG_DATA_HOME/") + QString::fromLatin1(paths::bundleIdentifier));
        const QString destination = QDir(support).filePath(QStringLiteral("Meetings"));
        // The path below is put together by hand from the child's folder. This check fails if the
        // application's file name ever changes, before the test opens a new, empty store by
        // mistake.
        ASSERT_EQ(QFileInfo(paths::defaultStoreFile()).fileName(), QStringLiteral("default.store"));
        auto store = ObjectStore::open(storeAt(QDir(support).filePath(QStringLiteral("default.store"))));
        ASSERT_TRUE(store) << store.error().description().toStdString();
        ModelContext& context = (*store)->mainContext();
        DefaultsStore settings(root.filePath(QStringLiteral("XDG_CONFIG_HOME/")
                                             + QFileInfo(paths::preferencesFile()).fileName()));

        // The next launch. Nothing of the import is left elsewhere, not even
        // the copy of the previous store it read.
        EXPECT_EQ(Legacy::finishInterruptedImport(context, settings, destination), std::nullopt);
        EXPECT_FALSE(Legacy::hasInterruptedImport(destination));
        EXPECT_TRUE(entryNames(root.filePath(QStringLiteral("TMPDIR"))).isEmpty());
        // After the launch the marker tells which way it went: set means that everything must be
        // there, absent means that nothing may be.
        if (settings.boolean(QString::fromLatin1(Legacy::markerKey))) {
            ++finished;
            expectImported(context, settings, destination);
            continue;
        }
        ++undone;
        EXPECT_EQ(context.fetchCount<InboxItem>().value_or(-1) + context.fetchCount<Meeting>().value_or(-1), 0);
        EXPECT_FALSE(settings.contains(QStringLiteral("defaultFocusMinutes")));
        EXPECT_TRUE(entryNames(destination).isEmpty()) << entryNames(destination).join(u' ').toStdString();
        auto retry = Legacy::importInstallation(data(), context, settings, destination);
        ASSERT_TRUE(retry) << retry.error().description().toStdString();
        expectImported(context, settings, destination);
    }
    // Both outcomes must have occurred. If each child had been killed too early, or each too late,
    // the test would have examined half of the behaviour and still passed.
    EXPECT_GT(finished, 0);
    EXPECT_GT(undone, 0);
}

TEST_F(LegacyInstallationTest, WithoutAnInterruptedImportTheLaunchTouchesNothing)
{
    writeFile(QDir(newAudio(QUuid::createUuid())).filePath(QStringLiteral("me.caf")), "a meeting's audio");
    const auto before = snapshot(folders.root());
    EXPECT_FALSE(Legacy::hasInterruptedImport(destination()));
    EXPECT_EQ(Legacy::finishInterruptedImport(context(), defaults, destination()), std::nullopt);
    const auto after = snapshot(folders.root());
    EXPECT_EQ(after.count(QDir(folders.root()).relativeFilePath(destination())), 1u);
    for (const auto& [path, value] : before) {
        // Only entries in the meetings folder are compared by content. The store and its log lie
        // in the same root and may change as they are read.
        if (path.startsWith(QDir(folders.root()).relativeFilePath(destination()))) {
            // at() throws if the entry has disappeared, which fails the test too.
            EXPECT_EQ(after.at(path), value) << path.toStdString();
        }
    }
    EXPECT_FALSE(markerSet());
}

TEST_F(LegacyInstallationTest, AFailedSaveRollsBackTheRecordsAndTheCopiedAudio)
{
    const QUuid id = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) { old.insert(oldMeeting(id, QStringLiteral("ready"))); });
    writeFile(QDir(oldAudio(id)).filePath(QStringLiteral("them.caf")), "them");
    // Affects a single save: the second import below uses the same context and succeeds.
    context().failNextSave();

    auto result = runImport();
    ASSERT_FALSE(result);
    // The cause is the store's own error and not one of the import's refusals, so the reason for
    // the failure is passed on.
    EXPECT_TRUE(std::holds_alternative<ObjectStoreError>(result.error().cause()));
    expectNothingWritten();

    // Nothing stands in the way of a second try.
    auto retry = runImport();
    ASSERT_TRUE(retry) << retry.error().description().toStdString();
    EXPECT_EQ(readFile(QDir(newAudio(id)).filePath(QStringLiteral("them.caf"))), "them");
}

TEST_F(LegacyInstallationTest, AMeetingIdentifierThatIsNoIdentifierFailsBeforeAnythingIsWritten)
{
    const QUuid id = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) {
        old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0));
        old.insert(oldMeeting(id, QStringLiteral("ready")));
    });
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &raw), SQLITE_OK);
    // Written past the application, because a Meeting takes a QUuid and could not hold this text.
    // The connection is closed again before the import reads the store.
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE Meeting SET id = '../../x'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // Were the text used as a name, these would be the folders read and made.
    QDir().mkpath(QDir(supportFolder()).filePath(QStringLiteral("Meetings")));
    // cleanPath resolves the two steps up: Meetings/../../x/me.caf under Application Support
    // becomes Library/x/me.caf. It is the file an import would read if it joined the stored text
    // to the Meetings folder.
    writeFile(QDir::cleanPath(QDir(supportFolder()).filePath(QStringLiteral("Meetings/../../x/me.caf"))), "outside");
    const auto before = snapshot(oldRoot());
    // The current store's files may change as they are read: only their names count.
    const auto names = [this] {
        QStringList result;
        for (const auto& [path, value] : snapshot(folders.root())) {
            result << path;
        }
        return result;
    };
    const QStringList dataBefore = names();

    auto result = runImport();
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<ObjectStoreError>(result.error().cause()));
    EXPECT_FALSE(result.error().description().isEmpty());
    expectNothingWritten();
    EXPECT_EQ(snapshot(oldRoot()), before);
    // No name has been added or removed under the current installation's root, which covers places
    // outside the destination folder too.
    EXPECT_EQ(names(), dataBefore);
}

TEST_F(LegacyInstallationTest, PreferencesThatCannotBeReadFailBeforeAnythingIsWritten)
{
    writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0)); });
    // The first entry has an explicit length because it begins with a zero byte, at which a C
    // string would end. The second is cut at 120 bytes: the first header line takes 39 and the
    // next 103, so the text stops inside the document type line, before the plist element.
    const std::vector<std::pair<const char*, QByteArray>> files{
        {"garbage", QByteArray::fromRawData("\x00\x01 not a property list", 23)},
        {"cut short", xmlPropertyList("<dict><key>animationsEnabled</key><false/></dict>").left(120)},
        {"over 16 MiB", xmlPropertyList("<dict><key>x</key><string>" + QByteArray(16 * 1024 * 1024, 'a')
                                        + "</string></dict>")},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        writeFile(preferencesPath(), bytes);
        auto result = runImport();
        ASSERT_FALSE(result);
        // The folder itself is right, so the failure is not one of the ImportError values; it
        // carries a description of its own about the file.
        EXPECT_FALSE(result.error().importError());
        EXPECT_FALSE(result.error().description().isEmpty());
        expectNothingWritten();
    }
}

TEST_F(LegacyInstallationTest, PreferencesOverTheSettingsReadersBoundAreRefusedUnread)
{
    writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0)); });
    // A valid property list of `total` bytes, holding one copied setting.
    const auto documentOf = [](qint64 total) {
        const auto document = [](qint64 blob) {
            return plist::serializeBinary(
                QVariantMap{{"defaultFocusMinutes", 40}, {"blob", QByteArray(static_cast<qsizetype>(blob), 'x')}});
        };
        // Measures what surrounds the data, by building a document with a blob of 65,536 bytes and
        // subtracting those. The same overhead is then assumed for a blob of millions of bytes,
        // and the size checks below confirm that it holds.
        const qint64 overhead = document(1 << 16).size() - (1 << 16);
        return document(total - overhead);
    };

    // One byte over the bound of 8 MiB, that is 8,388,609 bytes. The content is valid, so size is
    // the only reason to refuse it; the second file, at 8,388,608 bytes, must be taken.
    writeFile(preferencesPath(), documentOf(plist::maximumFileBytes + 1));
    ASSERT_EQ(QFileInfo(preferencesPath()).size(), plist::maximumFileBytes + 1);
    auto refused = runImport();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(),
              QStringLiteral("The file %1 could not be read: it is larger than 8 MiB.").arg(preferencesPath()));
    expectNothingWritten();

    writeFile(preferencesPath(), documentOf(plist::maximumFileBytes));
    ASSERT_EQ(QFileInfo(preferencesPath()).size(), plist::maximumFileBytes);
    auto imported = runImport();
    ASSERT_TRUE(imported) << imported.error().description().toStdString();
    EXPECT_EQ(defaults.integer(QStringLiteral("defaultFocusMinutes")), 40);
}

TEST_F(LegacyInstallationTest, PreferencesThatWouldMakeTheSettingsFileTooLargeAreRefusedBeforeAnythingIsWritten)
{
    const QUuid id = QUuid::createUuid();
    writeOldStore([&](ModelContext& old) {
        old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0));
        old.insert(oldMeeting(id, QStringLiteral("ready")));
    });
    writeFile(QDir(oldAudio(id)).filePath(QStringLiteral("me.caf")), "me");
    // Previous preferences the reader takes, a hundred bytes under its
    // bound, nearly all of it one copied setting: imported, they left a
    // settings file that no later setting of Lirva's could be written to.
    const QString copied = QStringLiteral("defaultTimerDuration");
    const auto document = [&](qint64 length) {
        // The length counts characters, and the text is plain ASCII, so that one more character
        // makes the file one byte larger.
        return plist::serializeBinary(QVariantMap{{copied, QString(static_cast<qsizetype>(length), u'a')}});
    };
    const qint64 documentOverhead = document(1 << 16).size() - (1 << 16);
    writeFile(preferencesPath(), document(plist::maximumFileBytes - 100 - documentOverhead));
    // 8 MiB is 8,388,608 bytes; a hundred less gives this number.
    ASSERT_EQ(QFileInfo(preferencesPath()).size(), 8'388'508);
    // Settings already present count towards the size of the merged file, so the bound cannot be
    // checked on the previous file alone. These thousand characters make that difference visible.
    defaults.set(QStringLiteral("a setting of this installation"), QString(1000, u'n'));

    // The settings file the import would leave: this installation's
    // settings, the copied one and the marker.
    const auto importedFileSize = [&](qint64 length) {
        QVariantMap values = defaults.dictionaryRepresentation();
        values.insert(copied, QString(static_cast<qsizetype>(length), u'a'));
        values.insert(QString::fromLatin1(Legacy::markerKey), true);
        return plist::serializeBinary(values).size();
    };
    const qint64 overhead = importedFileSize(1 << 16) - (1 << 16);
    // The longest text with which the merged file is exactly at the import's bound; the next line
    // checks that. One character more has to be refused.
    const qint64 fitting = Legacy::maximumImportedSettingsBytes - overhead;
    ASSERT_EQ(importedFileSize(fitting), Legacy::maximumImportedSettingsBytes);

    const QString refusal = QStringLiteral("The previous settings are too large to import: with them, the settings "
                                           "file would be larger than 7 MiB. Nothing was imported.");
    const QByteArray settingsBefore = readFile(folders.preferencesFile());
    // The first length is far over the bound, the second by a single byte. With the second, the
    // previous file is itself well within what the reader takes, so the refusal must come from the
    // size of the merged settings.
    for (const qint64 length : {plist::maximumFileBytes - 100 - documentOverhead, fitting + 1}) {
        SCOPED_TRACE(length);
        writeFile(preferencesPath(), document(length));
        auto refused = runImport();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().description(), refusal);
        EXPECT_EQ(recordCount(), 0);
        EXPECT_FALSE(markerSet());
        EXPECT_TRUE(entryNames(destination()).isEmpty()) << entryNames(destination()).join(u' ').toStdString();
        // Byte for byte the same file, so a refused import did not even rewrite it with equal
        // values.
        EXPECT_EQ(readFile(folders.preferencesFile()), settingsBefore);
    }

    // At the import's bound they are imported, and what is written is read back.
    writeFile(preferencesPath(), document(fitting));
    auto imported = runImport();
    ASSERT_TRUE(imported) << imported.error().description().toStdString();
    EXPECT_EQ(QFileInfo(folders.preferencesFile()).size(), Legacy::maximumImportedSettingsBytes);
    auto reread = std::make_shared<DefaultsStore>(folders.preferencesFile());
    // The settings file is read anew from disk: one that the import may write must also be one
    // that the next launch can load.
    EXPECT_EQ(reread->loadProblem(), std::nullopt);
    EXPECT_TRUE(reread->boolean(QString::fromLatin1(Legacy::markerKey)));
    EXPECT_EQ(reread->string(copied).value_or(QString()).size(), fitting);

    // Every setting Lirva writes of its own fits beside them: the reload
    // after the import, and every change after it.
    AppPreferences preferences(reread);
    // From here on the settings are changed through the application's own classes and keys. The
    // import's bound is 7 MiB and the reader's 8 MiB, and these writes have to fit into what lies
    // between.
    preferences.reload();
    MeetingNotesPreferences meetingNotes(reread);
    meetingNotes.setEnabled(true);
    meetingNotes.setHasAcknowledgedConsent(true);
    meetingNotes.setSuggestsOnCallStart(false);
    meetingNotes.setAutoStopsOnCallEnd(false);
    meetingNotes.setDisabledCallAppBundleIDs(QSet<QString>(MeetingNotesPreferences::knownCallAppBundleIDs().cbegin(),
                                                           MeetingNotesPreferences::knownCallAppBundleIDs().cend()));
    reread->set(QStringLiteral("youtubeMusicEnabled"), true);
    reread->set(QStringLiteral("preferredMediaSource"), QStringLiteral("youtubeMusic"));
    reread->set(QStringLiteral("lirva.youtubeMusic.keychainAccount"), QString(64, u'k'));
    reread->set(QStringLiteral("meetingNotes.systemAudioPermission"), QStringLiteral("granted"));
    preferences.setFocusPresetMinutes({1440, 1439, 1438});
    preferences.setAnimationsEnabled(false);
    EXPECT_EQ(reread->lastWriteError(), std::nullopt) << qPrintable(reread->lastWriteError().value_or(QString()));
    // The last change is looked up in the file through another object, so it was really written
    // and not just kept in memory.
    EXPECT_FALSE(DefaultsStore(folders.preferencesFile()).boolean(QStringLiteral("animationsEnabled")));
}

TEST_F(LegacyInstallationTest, ErrorsNameTheChosenFoldersFilesNotTheTemporaryCopy)
{
    writeFile(storePath(), QByteArray(8192, 'x'));  // not a database at all
    auto result = runImport();
    ASSERT_FALSE(result);
    // The path must be the one in the folder the user chose. The import reads a copy of the store,
    // and a path of that copy would mean nothing to the user.
    EXPECT_TRUE(result.error().description().contains(storePath())) << result.error().description().toStdString();
    expectNothingWritten();

    // The broken store is removed first, because writeOldStore() opens whatever is at that path.
    QFile::remove(storePath());
    writeOldStore();
    writeFile(preferencesPath(), "<plist><dict>");
    result = runImport();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().description().contains(preferencesPath()))
        << result.error().description().toStdString();
}

TEST_F(LegacyInstallationTest, PreferencesNestedHundredsOfThousandsDeepAreRefusedWithoutACrash)
{
    writeOldStore([](ModelContext& old) { old.insert(oldItem(QStringLiteral("an item"), std::nullopt, false, 0)); });
    for (const int depth : {100000, 200000}) {
        // XML, then binary: each array holds the next.
        const QByteArray xml = xmlPropertyList("<dict><key>k</key>" + QByteArray("<array>").repeated(depth)
                                               + QByteArray("</array>").repeated(depth) + "</dict>");
        // The binary form is laid out by hand: an eight-byte header, the objects, a table of their
        // offsets and a trailer. An object that is an array takes five bytes, so object i begins
        // at 8 + 5 * i.
        QByteArray binary("bplist00");
        QByteArray table;
        for (int i = 0; i <= depth; ++i) {
            const quint32 offset = static_cast<quint32>(binary.size());
            for (int shift : {24, 16, 8, 0}) {
                table += char((offset >> shift) & 0xff);
            }
            // 0xa1 marks an array with one element, and 0x09 is the value true, which ends the
            // chain. The four bytes added after an array marker are the number of the next object,
            // highest byte first.
            binary += i < depth ? QByteArray("\xa1") : QByteArray("\x09");
            if (i < depth) {
                for (int shift : {24, 16, 8, 0}) {
                    binary += char(((i + 1) >> shift) & 0xff);
                }
            }
        }
        // With a depth of 100,000 the last object is at 500,008 and takes one byte, so the table
        // begins at 500,009.
        const quint64 tableOffset = static_cast<quint64>(binary.size());
        // The trailer starts with six zero bytes, followed by the width of a table entry and the
        // width of an object reference, both four bytes as written above.
        binary += table + QByteArray(6, '\0') + char(4) + char(4);
        // Ends the trailer with three 64-bit numbers, highest byte first: how many objects there
        // are, which of them is the top one (number 0, the outermost array) and where the table
        // begins.
        for (const quint64 value : {quint64(depth + 1), quint64(0), tableOffset}) {
            for (int shift = 56; shift >= 0; shift -= 8) {
                binary += char((value >> shift) & 0xff);
            }
        }
        for (const QByteArray& document : {xml, binary}) {
            writeFile(preferencesPath(), document);
            auto result = runImport();
            ASSERT_FALSE(result) << depth;
            // The text matters here: a document that was merely malformed would be refused as
            // well, but for another reason, and the depth would not have been tested.
            EXPECT_TRUE(result.error().description().contains("nested too deeply"))
                << result.error().description().toStdString();
            expectNothingWritten();
        }
    }
}

TEST_F(LegacyInstallationTest, AStoreOfAnotherLayoutFailsWithTheStoresError)
{
    // A store whose inbox table lacks most of its columns.
    class EarlyInboxItem : public PersistentModel {
    public:
        Tracked<QString> text{this};
        static const EntityDescription& entity()
        {
            // Registered under the name "InboxItem", so the store gets a table with the
            // application's name but with a single field of its own.
            static const EntityDescription description =
                Entity<EarlyInboxItem>(QStringLiteral("InboxItem")).field(QStringLiteral("text"), &EarlyInboxItem::text).build();
            return description;
        }
    };
    QDir().mkpath(supportFolder());
    {
        // This is the only type given, so the store has no focus sessions or meetings of the
        // application's layout either. The enclosing block closes the store before the import
        // reads it.
        auto early = ObjectStore::open(storeAt(storePath(), {&EarlyInboxItem::entity()}));
        ASSERT_TRUE(early);
        auto item = std::make_shared<EarlyInboxItem>();
        item->text = QStringLiteral("early");
        (*early)->mainContext().insert(item);
        ASSERT_TRUE((*early)->mainContext().save());
    }
    auto result = runImport();
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<ObjectStoreError>(result.error().cause()));
    expectNothingWritten();
}

TEST_F(LegacyInstallationTest, TheStartFolderIsThePreviousDataFolderWhenThereIsOneElseHome)
{
    // No previous installation: the home folder.
    const QString home = Legacy::defaultSourceFolder();
    EXPECT_TRUE(QDir::isAbsolutePath(home));
    EXPECT_TRUE(QFileInfo(home).isDir());
    // The fallback lies outside the temporary folders, so it was not taken from the data folder
    // set up for the test.
    EXPECT_FALSE(home.startsWith(folders.root()));

    // A file of that name is no installation.
    const QString previous = QDir(folders.dataHome()).filePath(QStringLiteral("com.morvinctal.Belvantor"));
    ASSERT_TRUE(QDir().mkpath(folders.dataHome()));
    QFile stray(previous);
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    EXPECT_EQ(Legacy::defaultSourceFolder(), home);
    // The file has to go before a folder of the same name can be made.
    ASSERT_TRUE(stray.remove());

    ASSERT_TRUE(QDir().mkpath(previous));
    const QString folder = Legacy::defaultSourceFolder();
    // Proposed is the folder that was found by name, even though it is still empty: no store is
    // needed for a place where the dialog merely starts.
    EXPECT_EQ(folder, previous);
    const FolderChoiceRequest request = Legacy::folderChoiceRequest();
    EXPECT_EQ(request.title, "Import previous Lirva installation");
    EXPECT_EQ(request.message, "Choose the Data folder from your previous installation. Lirva copies local data and "
                               "settings without changing the original.");
    EXPECT_EQ(request.prompt, "Import");
    EXPECT_EQ(request.startFolder, folder);
}

}  // namespace
