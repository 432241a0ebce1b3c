// What the main screens say, read as a user and a screen reader read them:
// every text, placeholder, tooltip, accessible name and description of the
// Settings, Inbox and Meetings pages, the consent sheet and the panel's home,
// in the states that show the most sentences. None may name a key, an
// application, a pane or a device this system does not have.

#include "App/GlobalShortcutController.hpp"
#include "FakeMeetingServices.hpp"
#include "Meetings/FoundationMeetingNotesGenerator.hpp"
#include "Meetings/SystemLanguageModel.hpp"
#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "Notch/Views/ExpandedIdleView.hpp"
#include "Notch/Views/MeetingHomeCard.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// Words of the other desktop platform, each with what it matches.
const struct {
    // A label for the failure message and nothing more; matching is left to the pattern, so an
    // entry such as "key symbols" can stand for several characters at once.
    const char* word;
    // Word boundaries and letter case keep ordinary words out. "Machine" passes because after
    // "Mac" comes an "h", neither one of the optional endings nor a boundary, and "Options" passes
    // because the "s" follows "Option" directly. The notch pattern has a boundary in front but
    // none behind, so "notches" is caught too. Loosening a pattern can make correct sentences
    // fail.
    QRegularExpression pattern;
} forbiddenWords[] = {
    {"Mac", QRegularExpression(QStringLiteral("\\bMac(OS|intosh|Book)?\\b"), QRegularExpression::CaseInsensitiveOption)},
    {"Apple", QRegularExpression(QStringLiteral("\\bApple\\b"))},
    {"Keychain", QRegularExpression(QStringLiteral("keychain"), QRegularExpression::CaseInsensitiveOption)},
    {"System Settings", QRegularExpression(QStringLiteral("System (Settings|Preferences)"))},
    {"Privacy & Security", QRegularExpression(QStringLiteral("Privacy & Security"))},
    {"Reduce Motion", QRegularExpression(QStringLiteral("Reduce Motion"))},
    {"Automation", QRegularExpression(QStringLiteral("\\bAutomation\\b"))},
    {"menu bar", QRegularExpression(QStringLiteral("menu[ -]bar"), QRegularExpression::CaseInsensitiveOption)},
    {"notch", QRegularExpression(QStringLiteral("\\bnotch"), QRegularExpression::CaseInsensitiveOption)},
    {"Finder", QRegularExpression(QStringLiteral("\\bFinder\\b"))},
    {"Dock", QRegularExpression(QStringLiteral("\\bDock\\b"))},
    {"Command", QRegularExpression(QStringLiteral("\\bCommand\\b"))},
    {"Option", QRegularExpression(QStringLiteral("\\bOption\\b"))},
    {"Control-", QRegularExpression(QStringLiteral("\\bControl-"))},
    {"key symbols", QRegularExpression(QStringLiteral("[\u2318\u2325\u2303]"))},
    {"FaceTime", QRegularExpression(QStringLiteral("FaceTime"))},
    {"Siri", QRegularExpression(QStringLiteral("\\bSiri\\b"))},
    {"Safari", QRegularExpression(QStringLiteral("\\bSafari\\b"))},
    {"iCloud", QRegularExpression(QStringLiteral("iCloud"))},
    {"Spotlight", QRegularExpression(QStringLiteral("\\bSpotlight\\b"))},
};

/// Every text a user or a screen reader can be given under `root`, hidden
/// widgets included (their texts show in other states), each with where it
/// was found.
std::vector<std::pair<QString, QString>> shownTexts(const QWidget& root)
{
    // A plain list in walk order. One text can appear several times, for example as a property and
    // again as an accessible name, each time with its own origin.
    std::vector<std::pair<QString, QString>> texts;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren returns descendants at any depth but not the root itself, whose own title or
    // tooltip would otherwise be missed. The list holds non-const pointers, hence the cast.
    widgets.prepend(const_cast<QWidget*>(&root));
    for (QWidget* widget : widgets) {
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        // Empty texts are dropped here, which lets the calls below ask for everything without
        // checking first and keeps the count in expectLinuxWords to real texts.
        auto add = [&](const QString& text, const char* what) {
            if (!text.isEmpty()) {
                texts.emplace_back(text, where + u' ' + QString::fromLatin1(what));
            }
        };
        // Properties are read by name so that one list serves labels, buttons, fields and group
        // boxes alike. A widget without the property gives an invalid QVariant, whose string is
        // empty and is dropped by add.
        for (const char* property : {"text", "title", "placeholderText", "toolTip", "statusTip", "whatsThis",
                                     "accessibleName", "accessibleDescription", "windowTitle"}) {
            add(widget->property(property).toString(), property);
        }
        // Texts set under a dynamic property, such as the "accessibilityValue" of the import
        // progress bar, are not in the fixed list above and are found by their prefix.
        for (const QByteArray& name : widget->dynamicPropertyNames()) {
            if (name.startsWith("accessibility")) {
                add(widget->property(name.constData()).toString(), name.constData());
            }
        }
        // The entries of a combo box live in its model and not in child widgets, so the walk has
        // to fetch each one, including those that are not selected.
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            for (int index = 0; index < box->count(); ++index) {
                add(box->itemText(index), "item");
            }
        }
        // The interface is asked as well because it can work out a text that no property holds,
        // for instance a name taken from a widget's label. The query can return null, and such a
        // widget then adds its properties alone.
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget)) {
            for (const auto& [kind, what] : {std::pair{QAccessible::Name, "accessible name"},
                                            std::pair{QAccessible::Description, "accessible description"},
                                            std::pair{QAccessible::Help, "accessible help"},
                                            std::pair{QAccessible::Value, "accessible value"}}) {
                add(accessible->text(kind), what);
            }
        }
    }
    return texts;
}

/// Whether some text under `root` contains `part`: the walk reached the state.
bool showsText(const QWidget& root, const QString& part)
{
    // The list is kept in a variable because begin and end must come from the same vector; two
    // calls to shownTexts would give iterators into two different ones.
    const auto texts = shownTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const auto& text) { return text.first.contains(part); });
}

/// Fails the test for each text under `root` that names the other platform.
void expectLinuxWords(const QWidget& root, const char* screen)
{
    // Counts texts and not matches, for the check at the end that there was something to look at.
    int checked = 0;
    for (const auto& [text, where] : shownTexts(root)) {
        ++checked;
        for (const auto& forbidden : forbiddenWords) {
            // EXPECT and not ASSERT, so that one run reports every offending text on the screen.
            // One text can fail several times: "Control-Option-Command-C" matches three entries.
            EXPECT_FALSE(forbidden.pattern.match(text).hasMatch())
                << screen << ": \"" << text.toStdString() << "\" names " << forbidden.word << " (" << where.toStdString()
                << ")";
        }
    }
    // Without this, a page that failed to build would pass, since an empty list holds no forbidden
    // word.
    EXPECT_GT(checked, 0) << screen << " shows no text at all";
}

// Joins the window fixture, which supplies the controller, the window and its content, with a set
// of fake meeting services. A test that wants meetings hands the fakes over before it makes the
// controller.
class ScreenTextsTest : public ::testing::Test, protected test::WindowFixture {
protected:
    // Selects a page and runs the pending events, so that updates queued by the switch are done
    // before the texts are read.
    void showPage(MainWindowDestination destination)
    {
        content().setSelectedDestination(destination);
        QApplication::processEvents();
    }

    // Tests set the answers through these pointers. A change made after the controller exists is
    // picked up by a later refresh, as the microphone test does with refreshPermissions.
    test::FakeMeetingServices services;
};

TEST_F(ScreenTextsTest, TheForbiddenWordsAreFoundWhereTheyStand)
{
    // The table itself, on texts of the kind it must catch and must let pass.
    const std::pair<const char*, bool> samples[] = {
        {"Capture anytime: Control-Option-Command-C", true},
        {"Not supported on this Mac.", true},
        {"Approve it in the macOS Keychain prompt.", true},
        {"Start from the notch, the menu bar, or the prompt.", true},
        {"Press \u2318C", true},
        {"Capture anytime: Ctrl+Alt+Super+C", false},
        {"Machine learning runs on this computer.", false},
        {"Start from the panel, the tray menu, or the prompt.", false},
        {"Options", false},
    };
    // A sample counts as found when any entry matches, so this proves that the table as a whole
    // catches it and not which entry did.
    for (const auto& [sample, named] : samples) {
        // Decoded as UTF-8 because one sample holds a key symbol outside Latin-1.
        const QString text = QString::fromUtf8(sample);
        const bool found = std::any_of(std::begin(forbiddenWords), std::end(forbiddenWords),
                                       [&](const auto& forbidden) { return forbidden.pattern.match(text).hasMatch(); });
        // Compares in both directions: a missed forbidden word fails, and so does a harmless
        // sentence that is caught.
        EXPECT_EQ(found, named) << sample;
    }
}

TEST_F(ScreenTextsTest, WithoutMeetingNotesEveryPageAndThePanelHomeSpeakLinux)
{
    // No meeting services are handed over before this call, which is what produces the "Meeting
    // Notes isn't available" text expected below.
    makeController();
    makeWindow();
    showWindow();
    for (const GlobalShortcutStatus& status :
         {GlobalShortcutStatus::registered(GlobalShortcutController::quickCaptureShortcut()),
          GlobalShortcutStatus::unavailable(1)}) {
        // Set before the pages are walked, because the shortcut's sentence differs between the two
        // states and both wordings need checking.
        controller->setShortcutStatus(status);
        for (const MainWindowDestination destination : allMainWindowDestinations) {
            showPage(destination);
            // The whole content is walked and not just the selected page, so hidden pages are
            // checked again in each round. The destination's name only labels a failure.
            expectLinuxWords(content(), qPrintable(rawValue(destination)));
        }
        // Found whichever page was selected last, since shownTexts includes hidden widgets. It
        // proves that the status set above reached the page and that its wording was among the
        // texts checked.
        EXPECT_TRUE(showsText(content(), controller->shortcutStatusText())) << "the Inbox's empty state";
        EXPECT_TRUE(showsText(content(), QStringLiteral("Meeting Notes isn't available")));
        // Made anew in each round, after the status is set, and read without being shown.
        ExpandedIdleView home(*controller);
        expectLinuxWords(home, "panel home");
        EXPECT_TRUE(showsText(home, controller->shortcutStatusText()));
    }
}

TEST_F(ScreenTextsTest, WithMeetingNotesDeniedAndWithoutANotesModelTheSettingsAndMeetingsSpeakLinux)
{
    // Must come before makeController. The answers given to the fakes below are also in place by
    // then, so the controller starts out with everything refused or unsupported.
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    // The notes model row reads what this system's own model answers.
    services.notesGenerator->available =
        FoundationMeetingNotesGenerator(std::make_shared<SystemLanguageModel>(), 3).availability();
    services.transcription->assetStatus = MeetingSpeechAssetStatus::unsupported;
    services.captureAuthorization->status = CaptureAuthorizationStatus::denied;
    services.permissions->systemAudio = MeetingPermissionState::denied;
    notifier->authorization = CompletionNotificationState::denied;
    makeController();
    makeWindow();
    showWindow();

    showPage(MainWindowDestination::meetings);
    // Meeting Notes is still switched off in the preferences here, so this checks the page's first
    // wording; the lines below switch it on and check the next.
    expectLinuxWords(content(), "meetings, off");

    controller->meetings().preferences().setEnabled(true);
    controller->setCompletionNotificationsEnabled(true);
    controller->setShortcutStatus(GlobalShortcutStatus::unavailable(1));
    showPage(MainWindowDestination::meetings);
    expectLinuxWords(content(), "meetings, none yet");

    showPage(MainWindowDestination::settings);
    // These three answers may not be there as soon as the page is selected. Reading earlier could
    // check a page that still lacks the denied and unsupported sentences, so the test stops here
    // if they do not arrive.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->completionNotificationState() == CompletionNotificationState::denied
            && controller->meetings().notesModelAvailability().has_value()
            && controller->meetings().speechAssetStatus().has_value();
    }));
    QApplication::processEvents();
    expectLinuxWords(content(), "settings");
    // A clean word check proves little if the page was in another state. Each sentence here
    // belongs to a refused or unsupported state, and finding it shows that the state was really
    // among the texts checked.
    for (const char* state : {"On-device notes aren't available on this computer.", "Not supported on this computer.",
                              "Notifications are turned off in the desktop's settings.",
                              "The shortcut needs an X11 session", "Denied. Meeting Notes can't hear you"}) {
        EXPECT_TRUE(showsText(content(), QString::fromUtf8(state))) << state;
    }

    // Built without being shown, which is enough because the walk does not depend on visibility.
    MeetingNotesConsentSheet consent;
    expectLinuxWords(consent, "consent sheet");
}

TEST_F(ScreenTextsTest, TheMeetingsBannerAndThePanelSayWhatSettingsSaysOfTheMicrophone)
{
    // Settings names the missing audio server; the banner after a start
    // and the panel's offer must not send the user to a permission instead.
    const QString noServer = QStringLiteral("No audio server answers.");
    const QString askForAccess = QStringLiteral("Allow microphone access");
    // Each row names the sentence that must appear and the one that must not. The two are
    // exchanged between the missing server and the permission cases, so a text that always gave
    // the same advice would fail in some row.
    const struct {
        CaptureAuthorizationStatus status;
        QString said;
        QString unsaid;
    } rows[] = {
        {CaptureAuthorizationStatus::noAudioServer, noServer, askForAccess},
        {CaptureAuthorizationStatus::denied, askForAccess, noServer},
        {CaptureAuthorizationStatus::notDetermined, askForAccess, noServer},
    };
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    makeController();
    makeWindow();
    showWindow();
    MeetingNotesController& meetings = controller->meetings();
    meetings.preferences().setEnabled(true);
    // The rounds share one controller and window, so the banner left by one round has to be
    // replaced in the next: the second row fails if the server sentence from the first is still
    // there.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.said.toStdString());
        services.captureAuthorization->status = row.status;
        // Changing the fake alone tells nobody; this makes the controller read the status again
        // before a page or card is checked.
        meetings.refreshPermissions();

        showPage(MainWindowDestination::settings);
        if (row.status == CaptureAuthorizationStatus::noAudioServer) {
            EXPECT_TRUE(showsText(content(), noServer)) << "the Settings row";
        }

        // Started in order to fail: with none of the three statuses may a recording begin, and the
        // refused start is what brings up the banner.
        meetings.startRecording(std::nullopt);
        ASSERT_FALSE(meetings.isRecording());
        showPage(MainWindowDestination::meetings);
        QLabel* banner = nullptr;
        // Several labels can carry this object name, so the visible one is picked. That works only
        // once the meetings page is selected, because a label on a hidden page is not visible
        // either.
        for (QLabel* label : content().findChildren<QLabel*>(QStringLiteral("meetingsErrorBannerMessage"))) {
            if (label->isVisible()) {
                banner = label;
            }
        }
        ASSERT_NE(banner, nullptr) << "the banner shows";
        EXPECT_TRUE(banner->text().contains(row.said)) << banner->text().toStdString();
        EXPECT_FALSE(banner->text().contains(row.unsaid)) << banner->text().toStdString();

        // Made after the refresh and the failed start, so it reflects this row's status. It has to
        // offer the setup button, whose tooltip carries the same advice as the banner.
        MeetingHomeCard card(*controller);
        ASSERT_EQ(card.content(), MeetingHomeCard::Content::setUp);
        auto* setUp = test::find<QAbstractButton>(&card, QStringLiteral("notchMeetingSetupButton"));
        ASSERT_NE(setUp, nullptr);
        EXPECT_TRUE(setUp->toolTip().contains(row.said)) << setUp->toolTip().toStdString();
        EXPECT_FALSE(setUp->toolTip().contains(row.unsaid)) << setUp->toolTip().toStdString();
    }
}

}  // namespace
