// The music-services hub over a real application controller: the heading's
// explanation, each Apple Music state with the actions it offers, the YouTube
// Music switch, actions and pairing code, and "Manage music services…".

#include "Notch/Views/MusicServicesSetupView.hpp"

#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "ControllerFixture.hpp"
#include "Media/BridgeKeychain.hpp"
#include "PrivateSessionBus.hpp"
#include "Secrets/SecretStore.hpp"
#include "Media/Views/MusicServiceCard.hpp"
#include "Window/Views/ActivitySpinner.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

class MusicServicesSetupViewTest : public ::testing::Test, protected ControllerFixture {
protected:
    // Called after the fixture's state is set, since it also starts the controller and shows the
    // hub. An empty `manage` leaves the hub its built-in action, and null `tokens` picks the
    // in-memory store.
    void make(std::function<void()> manage = {}, std::shared_ptr<BridgeTokenStoring> tokens = nullptr,
              const QString& extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop"))
    {
        // A new in-memory store for each such call keeps these tests off the desktop's keyring and
        // carries no pairing over from an earlier call.
        if (!tokens) {
            tokens = std::make_shared<InMemoryBridgeTokenStore>();
        }
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = extensionID;
        // The lambda reads the fixture's `now` at each call, so the service follows the test's
        // clock rather than a copy taken here.
        configuration.now = [this] { return now; };
        // Assigned before makeController() runs, so the fixture holds this service by the time the
        // controller is built.
        youtubeMusic = std::make_shared<YouTubeMusicController>(defaults, 0, tokens, configuration);
        controller = makeController();
        controller->configure(store->mainContext());
        controller->start();
        hub = std::make_unique<MusicServicesSetupView>(*controller, false, true, std::move(manage));
        hub->resize(320, 600);
        hub->show();
    }

    // Searches the hub's whole widget tree by object name and returns null when no widget has both
    // that name and the type T.
    template <typename T = QWidget>
    T* find(const char* identifier)
    {
        return hub->findChild<T*>(QString::fromLatin1(identifier));
    }

    // isVisibleTo asks whether the widget would show if the hub did, so the answer doesn't depend
    // on the hub's own window. A widget that doesn't exist counts as not visible.
    bool visible(const char* identifier)
    {
        QWidget* widget = find(identifier);
        return widget && widget->isVisibleTo(hub.get());
    }

    QString text(const char* identifier)
    {
        auto* label = find<QLabel>(identifier);
        // A missing label yields a text that no expectation uses, so the comparison fails with a
        // readable message instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<missing>");
    }

    /// The buttons of the Apple Music card that show, by identifier.
    std::vector<std::string> appleMusicButtons()
    {
        // Filled in a fixed order, refresh before retry, because callers compare the whole vector
        // and order counts.
        std::vector<std::string> shown;
        for (const char* identifier : {"musicHubAppleMusicRefreshButton", "musicHubAppleMusicRetryButton"}) {
            if (visible(identifier)) {
                shown.push_back(identifier);
            }
        }
        return shown;
    }

    // Members are destroyed in reverse order: the hub goes first, then the controller it refers
    // to, then the store whose context the controller was given. Reordering these declarations
    // would change that.
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;
    std::unique_ptr<MusicServicesSetupView> hub;
};

TEST_F(MusicServicesSetupViewTest, TheExplanationFollowsEitherSwitch)
{
    // Set ahead of make(), which starts the controller. The music player setting is left
    // untouched, so the hub opens with both switches off.
    musicClient->running = false;
    make();
    // `connect` is the text while both services are off, `check` the one once either is on.
    const QString connect = QStringLiteral("Connect a music player or YouTube Music to use playback controls.");
    const QString check = QStringLiteral("No track is available. Check either service below.");
    EXPECT_EQ(text("musicHubHeading"), QStringLiteral("Music"));
    EXPECT_EQ(text("musicHubExplanation"), connect);
    EXPECT_EQ(text("musicHubAppleMusicStatus"), QStringLiteral("Music player controls are off."));
    EXPECT_TRUE(appleMusicButtons().empty());

    // A screen reader's toggle acts as a click does: the setting changes
    // and is written.
    QAccessibleInterface* toggle =
        QAccessible::queryAccessibleInterface(find<QAbstractButton>("musicHubAppleMusicToggle"));
    ASSERT_TRUE(toggle && toggle->actionInterface());
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(controller->preferences().isAppleMusicEnabled());
    EXPECT_TRUE(toggle->state().checked);
    // Read back from the settings store by key, which shows the change was written and not just
    // held in the preferences object.
    EXPECT_EQ(defaults->object(QStringLiteral("appleMusicEnabled")), QVariant(true));
    EXPECT_EQ(text("musicHubExplanation"), check);
    find<QAbstractButton>("musicHubAppleMusicToggle")->click();
    EXPECT_FALSE(controller->preferences().isAppleMusicEnabled());
    EXPECT_FALSE(find<QAbstractButton>("musicHubAppleMusicToggle")->isChecked());
    EXPECT_EQ(text("musicHubExplanation"), connect);

    // The music player switch is off again here, so only YouTube Music, enabled through the
    // controller and not through the hub, can bring back `check`.
    controller->youtubeMusic().enable();
    EXPECT_EQ(text("musicHubExplanation"), check) << "a switch turned elsewhere shows too";
}

TEST_F(MusicServicesSetupViewTest, EachAppleMusicStateOffersItsActions)
{
    using Failure = AppleMusicAutomationFailure;
    // Both snapshots are shared between rows. "not running" and "no track" give the same stopped
    // answer and differ only in `running`, so that flag alone must select the status and text.
    const AppleMusicSnapshot playing{AppleMusicPlaybackState::playing, QStringLiteral("Song"), {}, {}, {}, 1.0, 100.0, {}, {}};
    const AppleMusicSnapshot stopped{AppleMusicPlaybackState::stopped, {}, {}, {}, {}, {}, {}, {}, {}};
    const struct {
        const char* name;
        bool running;
        AppleMusicSnapshotResult answer;
        const char* status;
        std::vector<std::string> buttons;
        const char* playerName;
    } rows[] = {
        {"denied", true, tl::unexpected(Failure::permissionDenied()),
         "The session bus does not let Lirva control the music player.", {"musicHubAppleMusicRetryButton"}, ""},
        {"not running", false, stopped,
         "Start a music player that supports MPRIS, such as Rhythmbox or mpv, to show playback controls.",
         {"musicHubAppleMusicRefreshButton"}, ""},
        {"no track", true, stopped, "The music player is open, but no playable track is selected.",
         {"musicHubAppleMusicRefreshButton"}, ""},
        {"no track, named", true, stopped, "mpv is open, but no playable track is selected.",
         {"musicHubAppleMusicRefreshButton"}, "mpv"},
        {"unavailable", true, tl::unexpected(Failure::requestError(QStringLiteral("bus"))),
         "The music player isn't answering right now. Try refreshing.", {"musicHubAppleMusicRefreshButton"}, ""},
        {"ready", true, playing, "Music player controls are ready.", {}, ""},
        {"ready, named", true, playing, "Controls for Rhythmbox are ready.", {}, "Rhythmbox"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The hub goes before the controller it refers to. make() assigns a new controller before
        // it replaces the hub, so without these resets the old hub would outlive its controller
        // for a moment.
        hub.reset();
        controller.reset();
        defaults->set("appleMusicEnabled", true);
        musicClient->running = row.running;
        musicClient->answer = row.answer;
        musicClient->name = QString::fromLatin1(row.playerName);
        make();
        // The answer arrives after make() returns, so the buttons are compared only once the
        // status has settled. On a timeout the message gives the text actually shown.
        ASSERT_TRUE(waitUntil([&] { return text("musicHubAppleMusicStatus") == QString::fromLatin1(row.status); }))
            << text("musicHubAppleMusicStatus").toStdString();
        EXPECT_EQ(appleMusicButtons(), row.buttons);
        EXPECT_FALSE(find<MusicServiceCard>("")->spinner()->isVisible());
    }
}

TEST_F(MusicServicesSetupViewTest, ARefreshInFlightShowsTheSpinnerAndNoButtons)
{
    defaults->set("appleMusicEnabled", true);
    // A denied answer is the state that offers Retry, which gives the test a button to press; the
    // same answer comes back after the press.
    musicClient->answer = tl::unexpected(AppleMusicAutomationFailure::permissionDenied());
    make();
    const std::vector<std::string> retryOnly{"musicHubAppleMusicRetryButton"};
    // A poll that comes due meanwhile keeps the buttons as they are while
    // it asks: Retry is pressed once no request is on its way.
    ASSERT_TRUE(waitUntil([&] {
        return appleMusicButtons() == retryOnly && !controller->appleMusic().isRequestInFlight();
    }));
    // Counted once no request is on its way, so the one extra request below belongs to the click.
    // It is compared without turning the event loop, so the click itself must send it.
    const int before = musicClient->requests;
    find<QAbstractButton>("musicHubAppleMusicRetryButton")->click();
    EXPECT_EQ(musicClient->requests, before + 1) << "Retry asks the player again";
    // The answer comes on the next turn of the loop: until then it checks.
    EXPECT_EQ(text("musicHubAppleMusicStatus"), QStringLiteral("Checking music player\u2026"));
    // The card is reached as the toggle's direct parent, and the static_cast below doesn't check
    // its type. Putting another widget between the two in the layout would make that cast invalid.
    auto* card = find<QAbstractButton>("musicHubAppleMusicToggle")->parentWidget();
    auto* spinner = static_cast<MusicServiceCard*>(card)->spinner();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(appleMusicButtons().empty());
    ASSERT_TRUE(waitUntil([&] { return !spinner->isVisible(); }));
    EXPECT_EQ(appleMusicButtons(), retryOnly);
}

TEST_F(MusicServicesSetupViewTest, YouTubeMusicOffersPairingOnceEnabled)
{
    make();
    auto* toggle = find<QAbstractButton>("musicHubYouTubeMusicToggle");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Enable YouTube Music controls"));
    EXPECT_EQ(find<QAbstractButton>("musicHubAppleMusicToggle")->accessibleName(),
              QStringLiteral("Enable Music player controls"));
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairButton"));
    EXPECT_FALSE(visible("musicHubYouTubeMusicRetryButton"));
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairingCode"));

    toggle->click();
    EXPECT_TRUE(controller->youtubeMusic().isEnabled());
    EXPECT_TRUE(visible("musicHubYouTubeMusicPairButton"));
    EXPECT_TRUE(visible("musicHubYouTubeMusicRetryButton"));
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"), controller->youtubeMusic().status());

    // Without a saved pairing, enabling opens one: its code shows, spelled out.
    ASSERT_TRUE(waitUntil([&] { return controller->youtubeMusic().pairingCode().has_value(); }));
    // The optional may be dereferenced here because the wait above ended with a code present.
    const QString code = *controller->youtubeMusic().pairingCode();
    auto* label = find<QLabel>("musicHubYouTubeMusicPairingCode");
    EXPECT_TRUE(visible("musicHubYouTubeMusicPairingCode"));
    EXPECT_EQ(label->text(), code);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(label->accessibleName(), MusicServiceCard::spokenPairingCode(code));
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"),
              QStringLiteral("Enter this code in the extension within two minutes."));
    // Spaces between the digits make a screen reader say them one by one: 123456 becomes "1 2 3 4
    // 5 6", not one large number.
    EXPECT_EQ(MusicServiceCard::spokenPairingCode(QStringLiteral("123456")),
              QStringLiteral("Pairing code 1 2 3 4 5 6"));

    // Turning the service off while a pairing is open must also take its code away, not just the
    // buttons.
    toggle->click();
    EXPECT_FALSE(controller->youtubeMusic().isEnabled());
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairButton"));
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairingCode"));
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"), QStringLiteral("YouTube Music controls are off."));
}

TEST_F(MusicServicesSetupViewTest, WithoutAKeyringYouTubeMusicSaysSoAndOffersNoPairing)
{
    // The real keyring item over a session bus where no Secret Service runs.
    test::PrivateSessionBus bus;
    // GTEST_SKIP returns from the test body, so nothing below runs without a private bus.
    if (!bus.isRunning()) {
        GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
    }
    // Made before the SecretStore below, and destroyed before the bus whose address it was given.
    const test::SessionBusAddress address(bus.address());
    make({}, std::make_shared<BridgeKeychain>(std::make_shared<SecretStore>(), defaults));
    const QString noKeyring = QStringLiteral(
        "No keyring answers, so Lirva cannot keep the pairing. Start a keyring service such as GNOME "
        "Keyring, then choose Retry.");

    find<QAbstractButton>("musicHubYouTubeMusicToggle")->click();
    // The switch stays on although no pairing can be kept: the status explains why, and Retry
    // remains while Pair is hidden.
    EXPECT_TRUE(controller->youtubeMusic().isEnabled());
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"), noKeyring);
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairButton"));
    EXPECT_TRUE(visible("musicHubYouTubeMusicRetryButton"));

    // Retry looks again and still finds none; no code is ever offered.
    find<QAbstractButton>("musicHubYouTubeMusicRetryButton")->click();
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"), noKeyring);
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairingCode"));
    EXPECT_FALSE(controller->youtubeMusic().pairingCode());
    EXPECT_FALSE(controller->youtubeMusic().listeningPort());
}

TEST_F(MusicServicesSetupViewTest, ABuildWithoutTheExtensionIdentifierSaysSoAndCannotBeTurnedOn)
{
    make({}, nullptr, QString());
    // U+2060 is a word joiner. It forbids a line break after the hyphen, where wrapping could
    // otherwise split the option's name.
    const QString noIdentity = QStringLiteral(
        "This build has no extension identifier, so YouTube Music stays off. Build Lirva with "
        "-\u2060DLIRVA_YOUTUBE_MUSIC_EXTENSION_ID set to the extension\u2019s identifier.");
    auto* toggle = find<QAbstractButton>("musicHubYouTubeMusicToggle");
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"), noIdentity);
    EXPECT_FALSE(toggle->isEnabled());

    // QAbstractButton ignores click() while disabled, so neither the service, the check mark nor
    // the status may change.
    toggle->click();
    EXPECT_FALSE(controller->youtubeMusic().isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(text("musicHubYouTubeMusicStatus"), noIdentity);
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairButton"));
    EXPECT_FALSE(visible("musicHubYouTubeMusicRetryButton"));
    EXPECT_FALSE(visible("musicHubYouTubeMusicPairingCode"));
}

/// The lines `label` shows its text in, as its own layout breaks them.
QStringList shownLines(const QLabel& label)
{
    // Lays the label's text out again with its font, word wrapping and content width, since QLabel
    // offers no way to ask where its lines break.
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next
        // createLine(), which continues where this line ended and turns invalid when no text is
        // left.
        line.setLineWidth(label.contentsRect().width());
        lines << label.text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

TEST_F(MusicServicesSetupViewTest, TheBuildOptionsNameIsNeverBrokenAcrossLines)
{
    make({}, nullptr, QString());
    auto* status = find<QLabel>("musicHubYouTubeMusicStatus");
    const QString option = QStringLiteral("-DLIRVA_YOUTUBE_MUSIC_EXTENSION_ID");
    // Narrow panels and wide ones: wherever the line ends, the option is
    // whole on one line.
    int wrapped = 0;
    // Steps of 4 from 200 to 640 give 111 widths, so the line ends fall at many different places
    // in the sentence.
    for (int width = 200; width <= 640; width += 4) {
        SCOPED_TRACE(width);
        hub->resize(width, 900);
        // Lets the pending layout work reach the label, whose content width shownLines() reads
        // next.
        QCoreApplication::processEvents();
        const QStringList lines = shownLines(*status);
        wrapped += lines.size() > 1;
        // Works on a copy of the line with the word joiners removed, because `option` is spelled
        // without them and would not match the displayed text.
        const auto holdsOption = [&](const QString& line) { return QString(line).remove(QChar(0x2060)).contains(option); };
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), holdsOption)) << lines.join(u'|').toStdString();
    }
    // Without a wrapped line at some width, the loop would pass without testing any break.
    EXPECT_GT(wrapped, 0) << "the status wraps at some of these widths";
}

TEST_F(MusicServicesSetupViewTest, ManageOpensTheSettingsPageAlsoWhileHidden)
{
    make();
    // Starts at -1 so that a window never shown can be told from one shown before the request was
    // raised, which would record 0.
    qint64 requestWhenShown = -1;
    controller->presentMainWindow = [&] { requestWhenShown = controller->settingsRequest(); };
    // The notch is expanded and Lirva then hidden, so the one click below has to collapse the
    // first and undo the second.
    controller->expandNotch(false);
    ASSERT_TRUE(isExpanded(controller->notchPresentation()));
    controller->hideLirva();
    ASSERT_TRUE(controller->isLirvaHidden());
    // Taken after hiding, so any rise seen later comes from the click.
    const int unhides = workspace->unhides;
    const int activations = workspace->selfActivations;

    auto* manage = find<QAbstractButton>("musicHubManageButton");
    ASSERT_TRUE(manage);
    EXPECT_EQ(manage->text(), QStringLiteral("Manage music services\u2026"));
    manage->click();
    EXPECT_FALSE(isExpanded(controller->notchPresentation()));
    EXPECT_EQ(controller->settingsRequest(), 1);
    EXPECT_EQ(requestWhenShown, 1) << "the window is shown after the request is raised";
    EXPECT_FALSE(controller->isLirvaHidden());
    EXPECT_GT(workspace->unhides, unhides);
    EXPECT_GT(workspace->selfActivations, activations);

    // A caller's own action takes its place.
    int called = 0;
    // The new hub is built before the old one is destroyed, and both refer to the same controller.
    // The request count staying at 1 below shows that the caller's action replaces the built-in
    // one rather than running beside it.
    hub = std::make_unique<MusicServicesSetupView>(*controller, true, false, [&] { ++called; });
    find<QAbstractButton>("musicHubManageButton")->click();
    EXPECT_EQ(called, 1);
    EXPECT_EQ(controller->settingsRequest(), 1);
    EXPECT_FALSE(find("musicHubHeading")) << "no heading when not asked for";
}

}  // namespace
