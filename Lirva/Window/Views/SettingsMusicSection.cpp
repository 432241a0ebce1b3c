/*
 * Builds the rows for the two music services and the preferred source, and turns clicks on them
 * into calls on the controllers. The constructor makes the widgets, connects the signals and fills
 * everything in with one refresh. After that a change goes round in one direction: a control calls
 * an operation, a signal leads to refresh or refreshAppleMusic, and these read the state again and
 * set it on the widgets. The handlers of the switches and the picker also refresh directly, so a
 * control falls back to the stored value when its call changed nothing.
 */
#include "Window/Views/SettingsMusicSection.hpp"

#include "App/AppController.hpp"
#include "Media/Views/MusicServiceCard.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ScrollWheelGuard.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace lirva {
namespace {

using Kind = AppleMusicPresentationState::Kind;

/// A row of buttons at the leading edge, with the window's usual spacing.
QWidget* buttonRow(QWidget* parent, const QString& identifier, std::initializer_list<WindowButton*> buttons)
{
    // The buttons arrive without a parent; setParent hands them to the row, which deletes them
    // with itself. The stretch at the end takes the spare width, so the buttons stay together at
    // the leading edge.
    auto* row = new QWidget(parent);
    row->setObjectName(identifier);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (WindowButton* button : buttons) {
        button->setParent(row);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

// The button has no parent yet, so the caller must pass it to buttonRow, which gives it an owner.
WindowButton* makeButton(const QString& title, const char* identifier)
{
    auto* button = new WindowButton(title, WindowButton::Kind::bordered);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setControlSize(WindowButton::ControlSize::small);
    return button;
}

// Plain text keeps Qt from reading markup into the string. That matters for the command error,
// whose text is set later from the controller's state. Word wrap lets a long note grow in height
// instead of widening the page.
QLabel* makeNote(const QString& text, const char* identifier, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setObjectName(QString::fromLatin1(identifier));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    WindowStyle::apply(note, TextStyle::caption, TextRole::secondary);
    return note;
}

}  // namespace

const QString SettingsMusicSection::youtubeMusicHelp = QStringLiteral(
    "Install the Lirva extension from the Chrome Web Store, then enter the code in its popup. "
    "Allow the extension to access music.youtube.com. "
    "Works with Chrome tabs and the installed YouTube Music app.");

SettingsMusicSection::SettingsMusicSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Music"), parent)
    , m_appController(appController)
{
    // The order of the three build calls is the order of the rows on the card. All three must come
    // before the connections and the first refresh, because refresh uses their widgets without
    // checking for null.
    setObjectName(QStringLiteral("settingsMusicSection"));
    buildAppleMusicCard();
    buildYouTubeMusicCard();
    buildPreferredSource();

    // Changes of the local player need only its own card, so they go to refreshAppleMusic and
    // leave the YouTube Music widgets and the picker alone.
    AppleMusicController& appleMusic = m_appController.appleMusic();
    connect(&m_appController.preferences(), &AppPreferences::appleMusicEnabledChanged, this,
            &SettingsMusicSection::refreshAppleMusic);
    connect(&appleMusic, &AppleMusicController::stateChanged, this, &SettingsMusicSection::refreshAppleMusic);
    connect(&appleMusic, &AppleMusicController::requestActivityChanged, this, &SettingsMusicSection::refreshAppleMusic);
    YouTubeMusicController& youtubeMusic = m_appController.youtubeMusic();
    // The braced list works only while all these signals have the same type, since the loop
    // deduces a single member pointer type from it. A signal with other parameters needs a connect
    // of its own.
    for (auto signal :
         {&YouTubeMusicController::enabledChanged, &YouTubeMusicController::statusChanged,
          &YouTubeMusicController::pairingCodeChanged, &YouTubeMusicController::requestActivityChanged,
          &YouTubeMusicController::requiresKeychainAuthorizationChanged,
          &YouTubeMusicController::authorizingKeychainChanged, &YouTubeMusicController::commandErrorChanged,
          &YouTubeMusicController::keyringUnavailableChanged, &YouTubeMusicController::lacksExtensionIdentityChanged}) {
        connect(&youtubeMusic, signal, this, &SettingsMusicSection::refresh);
    }
    // The preference can also change outside this picker; this connection makes the picker follow.
    connect(&m_appController.media(), &MediaCoordinator::preferredChanged, this, &SettingsMusicSection::refresh);
    // Signals report only later changes, so the state that holds now has to be read once here.
    refresh();
}

void SettingsMusicSection::buildAppleMusicCard()
{
    m_appleMusicCard =
        new MusicServiceCard(MediaSourceID::appleMusic, QStringLiteral("settingsAppleMusicToggle"), this);
    // The group's card frames the service already: its switch stands with
    // the page's other switches.
    m_appleMusicCard->setFramed(false);
    connect(m_appleMusicCard, &MusicServiceCard::enabledToggled, this, [this](bool enabled) {
        m_appController.setAppleMusicEnabled(enabled);
        // The switch shows the setting, whatever became of the request.
        refreshAppleMusic();
    });

    m_refresh = makeButton(QStringLiteral("Refresh"), "settingsAppleMusicRefreshButton");
    // The click refreshes the player's controller first, then the polling and the notch. It does
    // not touch the card: new status and activity reach it through the connections made in the
    // constructor.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        m_appController.appleMusic().refresh(true);
        m_appController.updateAppleMusicPolling(false);
        m_appController.refreshNotchPresentation();
    });
    // A refusal comes from the session bus's policy: no settings page of the
    // desktop grants it, so Refresh is the one action.
    m_appleMusicActions = buttonRow(m_appleMusicCard, QStringLiteral("settingsAppleMusicActions"), {m_refresh});
    m_appleMusicCard->addActions(m_appleMusicActions);
    addRow(m_appleMusicCard);
}

void SettingsMusicSection::buildYouTubeMusicCard()
{
    m_youtubeMusicCard =
        new MusicServiceCard(MediaSourceID::youtubeMusic, QStringLiteral("settingsYouTubeMusicToggle"), this);
    // The group's card frames the service already: its switch stands with
    // the page's other switches.
    m_youtubeMusicCard->setFramed(false);
    // The switch only asks. The refresh afterwards sets it to what isEnabled() says, so a request
    // that did not take effect does not leave it showing the wrong state.
    connect(m_youtubeMusicCard, &MusicServiceCard::enabledToggled, this, [this](bool enabled) {
        if (enabled) {
            m_appController.youtubeMusic().enable();
        } else {
            m_appController.youtubeMusic().disable();
        }
        refresh();
    });

    // The code, in large digits that do not move, selectable for copying;
    // assistive technology reads it digit by digit.
    m_pairingCode = new TabularDigitsLabel(m_youtubeMusicCard);
    m_pairingCode->setObjectName(QStringLiteral("settingsYouTubeMusicPairingCode"));
    m_pairingCode->setFont(WindowStyle::font(TextStyle::title2, QFont::Medium));
    WindowStyle::setRole(m_pairingCode, TextRole::primary);
    m_pairingCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_youtubeMusicCard->addDetails(m_pairingCode);
    // The help stands below the code because details are added in that order; it is shown whenever
    // the service is on, with or without a code.
    m_help = makeNote(youtubeMusicHelp, "settingsYouTubeMusicHelp", m_youtubeMusicCard);
    m_youtubeMusicCard->addDetails(m_help);

    m_pair = makeButton(QStringLiteral("Pair Extension"), "settingsYouTubeMusicPairButton");
    connect(m_pair, &QAbstractButton::clicked, this, [this] { m_appController.youtubeMusic().startPairing(); });
    // Retry needs no member: refresh never shows or hides it by itself, it only follows the row it
    // stands in. The other three buttons are members because their visibility depends on the
    // pairing and the keyring.
    auto* retry = makeButton(QStringLiteral("Retry"), "settingsYouTubeMusicRetryButton");
    connect(retry, &QAbstractButton::clicked, this, [this] { m_appController.youtubeMusic().start(false); });
    m_authorize = makeButton(QStringLiteral("Authorize Saved Pairing"), "settingsYouTubeMusicAuthorizeButton");
    connect(m_authorize, &QAbstractButton::clicked, this,
            [this] { m_appController.youtubeMusic().authorizeSavedPairing(); });
    m_forget = makeButton(QStringLiteral("Forget"), "settingsYouTubeMusicForgetButton");
    connect(m_forget, &QAbstractButton::clicked, this, [this] { m_appController.youtubeMusic().forgetPairing(); });
    m_youtubeMusicActions = buttonRow(m_youtubeMusicCard, QStringLiteral("settingsYouTubeMusicActions"),
                                      {m_pair, retry, m_authorize, m_forget});
    m_youtubeMusicCard->addActions(m_youtubeMusicActions);
    addRow(m_youtubeMusicCard);
}

void SettingsMusicSection::buildPreferredSource()
{
    auto* pickerRow = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(10);
    const QString title = QStringLiteral("Preferred media source");
    auto* pickerLabel = new QLabel(title, pickerRow);
    WindowStyle::apply(pickerLabel, TextStyle::body);
    pickerLayout->addWidget(pickerLabel);
    m_picker = new QComboBox(pickerRow);
    m_picker->setObjectName(QStringLiteral("settingsPreferredMediaSourcePicker"));
    m_picker->setAccessibleName(title);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLabel->setBuddy(m_picker);
    ScrollWheelGuard::install(m_picker);
    AccessibleControl::describe(m_picker, QAccessible::ComboBox);
    // The visible name is for the user, the raw value stored as item data is the key. The handler
    // below turns that key back into a source and refresh finds the item by it, so both must use
    // the same UTF-8 text, and the order of the items can change freely.
    for (const MediaSourceID source : {MediaSourceID::appleMusic, MediaSourceID::youtubeMusic}) {
        m_picker->addItem(MusicServiceCard::name(source), QString::fromUtf8(rawValue(source)));
    }
    pickerLayout->addWidget(m_picker);
    pickerLayout->addStretch(1);
    // QComboBox sends activated for a choice of the user's, not for setCurrentIndex, so the
    // refresh at the end cannot set off this handler again. Data that matches no source leaves the
    // preference alone, and the refresh then moves the picker back to the stored one.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const auto source = mediaSourceIDFromRawValue(m_picker->itemData(index).toString().toStdString());
        if (source) {
            m_appController.media().setPreferred(*source);
        }
        refresh();
    });
    addRow(pickerRow);

    QLabel* note = makeNote(QStringLiteral("Playing sources take priority; the preference breaks an exact tie."),
                            "settingsPreferredMediaSourceNote", this);
    addRow(note);
    WindowStyle::setScrollCaptions(m_picker, {note});
    // The label starts empty and is hidden by the first refresh unless an error is already there.
    m_commandError = makeNote(QString(), "settingsYouTubeMusicCommandError", this);
    addRow(m_commandError);
}

// Runs by itself for the local player's signals and its switch, and as the first step of refresh.
// It only reads the controller, so calling it more often than needed does no more than set the
// same values again.
void SettingsMusicSection::refreshAppleMusic()
{
    const AppleMusicController& appleMusic = m_appController.appleMusic();
    const bool busy = appleMusic.isShowingRequestActivity();
    m_appleMusicCard->setStatus(MusicServiceCard::appleMusicStatus(appleMusic, QStringLiteral("Loading music player\u2026")));
    m_appleMusicCard->setLoading(busy);
    // The switch reads the setting through the controller's preference store.
    const bool enabled = appleMusic.isEnabled();
    m_appleMusicCard->setServiceEnabled(enabled);
    // With the service off the whole row goes, and Refresh with it; a disabled button is seen only
    // while the service is on and a request is showing activity.
    m_appleMusicActions->setVisible(enabled);
    m_refresh->setEnabled(!busy);
}

// Sets every changing widget from the current state instead of working out what changed. One slot
// can therefore serve all the connected signals, in whatever order they come.
void SettingsMusicSection::refresh()
{
    refreshAppleMusic();

    const YouTubeMusicController& youtubeMusic = m_appController.youtubeMusic();
    const bool enabled = youtubeMusic.isEnabled();
    m_youtubeMusicCard->setStatus(youtubeMusic.status());
    m_youtubeMusicCard->setLoading(youtubeMusic.isShowingRequestActivity());
    m_youtubeMusicCard->setServiceEnabled(enabled);
    // A build without the extension's identity cannot turn YouTube Music on.
    m_youtubeMusicCard->toggle()->setEnabled(!youtubeMusic.lacksExtensionIdentity());
    const std::optional<QString>& code = youtubeMusic.pairingCode();
    // Without a code the label is hidden and its text and accessible name are emptied too, so an
    // earlier code does not stay behind in the hidden label.
    m_pairingCode->setVisible(code.has_value());
    m_pairingCode->setText(code.value_or(QString()));
    m_pairingCode->setAccessibleName(code ? MusicServiceCard::spokenPairingCode(*code) : QString());
    m_help->setVisible(enabled);
    // Hiding the row hides its buttons whatever their own setting. The setVisible calls below
    // still count: Qt remembers them and applies them when the row shows again.
    m_youtubeMusicActions->setVisible(enabled);
    // Disabling the row disables all four buttons at once, so none can be clicked while the
    // keychain authorization runs.
    m_youtubeMusicActions->setEnabled(!youtubeMusic.isAuthorizingKeychain());
    // The buttons are decided one by one. For example, with the service on, a keyring that is
    // unavailable but not missing and no authorization required, the row shows Retry and Forget,
    // but neither Pair Extension nor Authorize Saved Pairing.
    m_authorize->setVisible(youtubeMusic.requiresKeychainAuthorization());
    // Without a keyring that can keep it (none runs, or it is locked) no
    // pairing is offered: Retry looks at the keyring again.
    m_pair->setVisible(!youtubeMusic.isKeyringUnavailable());
    // Without any keyring there is no saved pairing to forget.
    m_forget->setVisible(!youtubeMusic.isKeyringMissing());

    // Only a choice of the user's ("activated") writes the preference; the
    // picker's own signals tell assistive technology of the new choice.
    m_picker->setCurrentIndex(m_picker->findData(QString::fromUtf8(rawValue(m_appController.media().preferred()))));
    // As with the pairing code, the text is cleared along with hiding the label; a hidden row
    // takes no room in the card.
    const std::optional<QString>& error = youtubeMusic.commandError();
    m_commandError->setVisible(error.has_value());
    m_commandError->setText(error.value_or(QString()));
}

}  // namespace lirva
