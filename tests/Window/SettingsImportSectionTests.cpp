// The "Previous installation" group of the Settings page: when the page
// offers it, when its button is disabled, and what an import, an error and a
// cancel show. The folder panel is a fake; the import is the real one, from
// a previous "Data" folder built in a temporary folder.

#include "Window/Views/SettingsImportSection.hpp"

#include "App/SharedModelContainer.hpp"
#include "Defaults/PropertyList.hpp"
#include "Focus/Views/MainWindowFocusView.hpp"
#include "Inbox/Views/InboxItemRow.hpp"
#include "Inbox/Views/InboxView.hpp"
#include "Window/LegacyInstallation.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/FileDialogFolderChooser.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "WindowFixture.hpp"

#include "Window/LegacyImportModel.hpp"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// Answers every request with the folder it holds, or a cancel.
class FakeFolderChooser : public FolderChoosing {
public:
    // Returns at once where a real panel would wait for the user, so a click on the import button
    // runs straight through to the start of the import or to the cancel.
    std::optional<QString> chooseFolder(const FolderChoiceRequest& request) override
    {
        // Recorded before answering, so cancelled requests count too.
        requests.push_back(request);
        return answer;
    }

    // Empty until a test sets it, which means that a click cancels by default.
    std::optional<QString> answer;
    std::vector<FolderChoiceRequest> requests;
};

// Builds a previous installation on disk, makes Settings pages over the fixture's controller and
// drives their import group. The importer itself is real, so the tests check the fixture's store,
// defaults and pages for what was imported.
class SettingsImportSectionTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// A previous "Data" folder with two inbox items and the presets 20, 45, 75.
    void writePreviousInstallation()
    {
        // The importer is given the Data folder and finds the store and the preferences below it,
        // so both paths here must match the layout it expects.
        const QString support = QDir(data()).filePath(QStringLiteral("Library/Application Support"));
        QDir().mkpath(support);
        ObjectStore::Configuration configuration;
        // The old store is written with the application's own entities, so the importer reads real
        // records.
        configuration.entities = applicationEntities();
        configuration.path = QDir(support).filePath(QStringLiteral("default.store"));
        auto old = ObjectStore::open(std::move(configuration));
        // A failed ASSERT leaves this helper but not the test that called it, and it needs a
        // function that returns void.
        ASSERT_TRUE(old);
        (*old)->mainContext().insert(InboxItem::make(QStringLiteral("Call the bank"), now.addSecs(-120), InboxItemType::todo, false));
        (*old)->mainContext().insert(InboxItem::make(QStringLiteral("Garden idea"), now.addSecs(-60), InboxItemType::idea, false));
        // Inserted items reach the file with this save; the importer reads the file and not this
        // context.
        ASSERT_TRUE((*old)->mainContext().save());
        const QString preferences = QDir(data()).filePath(QStringLiteral("Library/Preferences/com.morvinctal.Belvantor.plist"));
        // QFile creates the file but not the folders above it.
        QDir().mkpath(QFileInfo(preferences).absolutePath());
        QFile file(preferences);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The numbers are written as 64-bit integers. The three presets come back as the chips
        // named 20, 45 and 75 on the Focus page. The file is closed when it goes out of scope at
        // the end, before any import reads it.
        file.write(plist::serializeBinary(QVariantMap{{QStringLiteral("focusPresetMinutes"), QVariantList{20LL, 45LL, 75LL}},
                                                      {QStringLiteral("defaultFocusMinutes"), 45LL}}));
    }

    // The folder is not there until writePreviousInstallation makes it. Its parent, the temporary
    // folder itself, serves as a wrong choice in the error test.
    QString data() const { return m_previous.filePath(QStringLiteral("Data")); }

    /// A Settings page made now, with the fake panel in its import group.
    std::unique_ptr<SettingsView> makeSettings()
    {
        auto settings = std::make_unique<SettingsView>(*controller);
        // The group is missing once an import has finished, and tests make such pages on purpose,
        // so its absence is not an error here.
        if (auto* section = settings->findChild<SettingsImportSection*>()) {
            section->setFolderChooser(chooser);
        }
        settings->resize(640, 900);
        // The page has to be shown because the tests ask isVisible, which is false for every child
        // of a hidden window.
        settings->show();
        QApplication::processEvents();
        return settings;
    }

    // Null when the page does not offer the group, which is how tests check that it is gone.
    static SettingsImportSection* section(const SettingsView& settings)
    {
        return settings.findChild<SettingsImportSection*>();
    }
    static WindowButton* importButton(const SettingsView& settings)
    {
        return test::find<WindowButton>(&settings, QStringLiteral("settingsImportPreviousInstallationButton"));
    }
    static QLabel* result(const SettingsView& settings)
    {
        return test::find<QLabel>(&settings, QStringLiteral("settingsImportResult"));
    }

    /// Clicks the import button and waits until the import it started ends.
    void importFrom(const SettingsView& settings)
    {
        // The fake chooser answers within the click, so an import that starts is already running
        // when the wait begins. The chooser's answer must be set before this call.
        test::click(importButton(settings));
        ASSERT_TRUE(test::waitUntil([&] { return !controller->legacyImport().isRunning(); }, 60000));
    }

    // Shared with each page's import group, so a test can change the answer between clicks, and
    // the requests of all pages are counted together.
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    QTemporaryDir m_previous;
};

TEST_F(SettingsImportSectionTest, ComesFirstUntilAnImportHasFinished)
{
    makeController();
    auto settings = makeSettings();
    ASSERT_FALSE(settings->sections().isEmpty());
    EXPECT_EQ(settings->sections().front()->title(), "Previous installation");
    EXPECT_EQ(importButton(*settings)->text(), "Import previous Lirva data…");
    EXPECT_EQ(test::find<QLabel>(settings.get(), QStringLiteral("settingsImportNote"))->text(),
              "Import before adding data to this installation. System audio recording may need allowing again; "
              "inaccessible music credentials require pairing again.");
    EXPECT_FALSE(result(*settings)->isVisible());

    // The page keeps what it read when it was made.
    defaults->set(QString::fromLatin1(LegacyInstallation::markerKey), true);
    // Setting the marker does not remove the group from a page that is already open, so a user can
    // still read the result there. A page made afterwards leaves it out and starts with Focus.
    EXPECT_NE(section(*settings), nullptr);
    auto later = makeSettings();
    EXPECT_EQ(section(*later), nullptr);
    EXPECT_EQ(later->sections().front()->title(), "Focus");
}

TEST_F(SettingsImportSectionTest, TheButtonIsDisabledWhileAFocusSessionRunsOrIsPausedOrAMeetingRecords)
{
    makeController();
    auto settings = makeSettings();
    WindowButton* button = importButton(*settings);
    auto* reason = settings->findChild<QLabel*>(QStringLiteral("settingsImportUnavailableReason"));
    ASSERT_TRUE(reason);
    // Off, the button says why, on the page and to assistive technology.
    const auto says = [&](const QString& why) {
        EXPECT_EQ(button->isEnabled(), why.isEmpty()) << why.toStdString();
        EXPECT_EQ(reason->isHidden(), why.isEmpty()) << why.toStdString();
        EXPECT_EQ(reason->text(), why);
        EXPECT_EQ(button->accessibleDescription(), why);
        EXPECT_EQ(button->toolTip(), why);
    };
    const QString focusing = QStringLiteral("Import is available once the focus session ends.");
    says(QString());

    controller->startFocus(now);
    says(focusing);
    // A paused session still blocks the import; ending it is what lifts the block.
    controller->pauseFocus(now.addSecs(10));
    says(focusing);
    controller->endFocus();
    says(QString());

    // Recording is switched on after the session has ended, so the reason shown must be the one
    // for meetings and not a leftover of the first.
    meetings->setRecordingNow(true);
    says(QStringLiteral("Import is available once the meeting recording ends."));
    meetings->setRecordingNow(false);
    says(QString());
}

TEST_F(SettingsImportSectionTest, ASuccessReloadsThePagesAndShowsTheSummaryThenASecondTryShowsItsError)
{
    writePreviousInstallation();
    makeWindow();
    showWindow();
    auto settings = makeSettings();
    chooser->answer = data();

    importFrom(*settings);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests.front().title, "Import previous Lirva installation");
    // The two items are those written above. The old store holds no sessions or meetings, and the
    // summary names these with a zero.
    EXPECT_EQ(result(*settings)->text(),
              "Imported 2 Inbox items, 0 Focus sessions, and 0 meetings. The previous installation is unchanged.");
    EXPECT_TRUE(result(*settings)->isVisible());

    // The other pages follow the imported records and settings.
    content().setSelectedDestination(MainWindowDestination::inbox);
    // Waits for the rows because the list may follow the imported records with a delay.
    ASSERT_TRUE(test::waitUntil([&] { return content().inboxPage()->rows().size() == 2; }));
    QStringList texts;
    for (InboxItemRow* row : content().inboxPage()->rows()) {
        texts << row->textLabel()->text();
    }
    // Newest first: "Garden idea" was dated 60 seconds before now and "Call the bank" 120 seconds,
    // the reverse of the order in which they were inserted.
    EXPECT_EQ(texts, (QStringList{"Garden idea", "Call the bank"}));
    EXPECT_EQ(controller->inbox().openItemCount(), 2);
    content().setSelectedDestination(MainWindowDestination::focus);
    QApplication::processEvents();
    // The chips are named after their minutes, so finding these three shows that the imported
    // preferences reached the page and not just the records.
    for (const char* name : {"mainFocusPreset20", "mainFocusPreset45", "mainFocusPreset75"}) {
        EXPECT_NE(content().focusPage()->findChild<ChipToggle*>(QString::fromLatin1(name)), nullptr) << name;
    }

    // The group stays on this page; a second import fails, a cancel keeps the text.
    importFrom(*settings);
    EXPECT_EQ(result(*settings)->text(), "The previous installation has already been imported.");
    chooser->answer.reset();
    // Clicked directly, without importFrom, as a cancel starts no import to wait for.
    test::click(importButton(*settings));
    EXPECT_EQ(result(*settings)->text(), "The previous installation has already been imported.");
    EXPECT_EQ(chooser->requests.size(), 3u);

    // The import has set the marker, so a new page no longer has the group, while the open one
    // above kept it.
    EXPECT_EQ(section(*makeSettings()), nullptr);
}

TEST_F(SettingsImportSectionTest, AnErrorShowsItsTextAndACancelBeforeAnyImportShowsNothing)
{
    makeController();
    auto settings = makeSettings();
    // The chooser has no answer yet, so this click is a cancel.
    test::click(importButton(*settings));
    EXPECT_FALSE(result(*settings)->isVisible());
    EXPECT_EQ(section(*settings)->importMessage(), QString());

    // The parent of the Data folder, and empty in this test, so the importer finds no installation
    // in it.
    chooser->answer = m_previous.path();
    importFrom(*settings);
    EXPECT_TRUE(result(*settings)->isVisible());
    EXPECT_EQ(result(*settings)->text(),
              "Choose the Data folder from your previous Lirva installation. Nothing was imported.");
    // A refused folder must leave the marker unset; otherwise the next page would drop the group
    // and the user could not try again.
    EXPECT_FALSE(defaults->boolean(QString::fromLatin1(LegacyInstallation::markerKey)));
}

TEST_F(SettingsImportSectionTest, WhileAnImportCopiesThePageShowsItsProgressAndOffersNoSecondImport)
{
    writePreviousInstallation();
    makeController();
    auto settings = makeSettings();
    chooser->answer = data();
    // The copy waits at its first step until the test lets it go on, or
    // ends. The copying thread shares the gate.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    // Set before the click, because the import may reach its first step at once. It runs on the
    // copying thread and holds its own reference to the gate, which therefore lives as long as
    // either side needs it.
    controller->legacyImport().copyingHook = [gate](int) {
        std::unique_lock lock(gate->mutex);
        // The condition covers a release that comes before the wait, and wake-ups without one. The
        // time limit keeps the copying thread from waiting for good if nobody opens the gate.
        gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
    };
    // Can be called more than once: the flag stays set, so the second call, at the end of the
    // test, changes nothing.
    const auto release = [gate] {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    };
    // A shared_ptr runs its deleter even for a null pointer, so the gate opens however the test
    // body is left, also by a failed ASSERT. Otherwise the copying thread would sit at the gate
    // while the fixture is taken down.
    const std::shared_ptr<void> releaseAtTheEnd(nullptr, [release](void*) { release(); });

    test::click(importButton(*settings));
    auto* progress = test::find<QProgressBar>(settings.get(), QStringLiteral("settingsImportProgress"));
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->accessibleName(), "Import progress");
    // Still zero because the copy is held at its first step; without the gate this value would
    // depend on timing.
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->property("accessibilityValue").toString(), "Importing… 0 %");
    // Assistive technology reads the same value.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(progress);
    ASSERT_TRUE(accessible && accessible->valueInterface());
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 0);
    EXPECT_FALSE(importButton(*settings)->isEnabled());
    EXPECT_EQ(importButton(*settings)->accessibleDescription(), "Import is available again once this import ends.");
    // A page made meanwhile shows the same import.
    auto another = makeSettings();
    ASSERT_NE(section(*another), nullptr);
    EXPECT_FALSE(importButton(*another)->isEnabled());

    release();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->legacyImport().isRunning(); }, 60000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(importButton(*settings)->isEnabled());
    EXPECT_EQ(result(*settings)->text(),
              "Imported 2 Inbox items, 0 Focus sessions, and 0 meetings. The previous installation is unchanged.");
    // The second page followed the import to its end without having started it.
    EXPECT_EQ(result(*another)->text(), result(*settings)->text());
    EXPECT_EQ(chooser->requests.size(), 1u);
}

TEST_F(SettingsImportSectionTest, WhatTheLaunchCouldNotDoWithAnImportCutShortIsShownOnThePage)
{
    makeController();
    const QString problem = QStringLiteral("An interrupted import could not be finished. The folder /x could not be "
                                           "read: Permission denied. Lirva tries again at the next launch.");
    // Reported before the page is made, as at a launch, so the page has to pick the text up when
    // it is created.
    controller->legacyImport().reportLaunchProblem(problem);
    auto settings = makeSettings();
    ASSERT_NE(section(*settings), nullptr);
    EXPECT_TRUE(result(*settings)->isVisible());
    EXPECT_EQ(result(*settings)->text(), problem);
    EXPECT_EQ(section(*settings)->importMessage(), problem);
    // Nothing was imported: the import is still offered.
    EXPECT_TRUE(importButton(*settings)->isVisible());
}

TEST_F(SettingsImportSectionTest, AnImportTheLaunchFinishedWithoutItsSettingsIsShownButNotOfferedAgain)
{
    writePreviousInstallation();
    makeController();
    // What the launch did: the records are in, the marker set, and it says
    // that the settings were left out.
    ASSERT_TRUE(LegacyInstallation::importInstallation(data(), store->mainContext(), *defaults,
                                                       LegacyInstallation::destinationMeetingsFolder()));
    const QString problem = QStringLiteral("An interrupted import was finished without its settings, because /x is "
                                           "not a file Lirva wrote. The imported records and meeting audio are in "
                                           "place; your settings were not changed.");
    controller->legacyImport().reportLaunchProblem(problem);
    auto settings = makeSettings();
    // The marker alone would remove the group, as in the first test. The problem to report keeps
    // it on the page, with the message but without the button and its note.
    ASSERT_NE(section(*settings), nullptr);
    EXPECT_EQ(result(*settings)->text(), problem);
    EXPECT_TRUE(result(*settings)->isVisible());
    EXPECT_FALSE(importButton(*settings)->isVisible());
    EXPECT_FALSE(test::find<QLabel>(settings.get(), QStringLiteral("settingsImportNote"))->isVisible());
    // Nor to assistive technology, which lists only what is shown.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(importButton(*settings))->state().invisible);
    // A focus session that ends brings back no reason and no button.
    controller->startFocus(now);
    controller->endFocus();
    EXPECT_FALSE(importButton(*settings)->isVisible());
    EXPECT_FALSE(settings->findChild<QLabel*>(QStringLiteral("settingsImportUnavailableReason"))->isVisible());
}

TEST_F(SettingsImportSectionTest, TheRealPanelAsksForOneFolderWithTheRequestsTexts)
{
    QTemporaryDir start;
    const FolderChoiceRequest request{QStringLiteral("Import previous Lirva installation"),
                                      QStringLiteral("Choose the Data folder."), QStringLiteral("Import"),
                                      QDir(start.path()).filePath(QStringLiteral("Library/Containers/x/Data"))};
    // The dialog is made but not run, so its settings can be read without waiting for a user.
    auto dialog = FileDialogFolderChooser::makeDialog(request, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Import previous Lirva installation");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Import");
    EXPECT_EQ(test::find<QLabel>(dialog.get(), QStringLiteral("folderChooserMessage"))->text(), "Choose the Data folder.");
    // The start folder does not exist: the panel opens at its nearest parent.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start.path()).canonicalPath());
}

}  // namespace
