/*
 * Builds a column of two service cards inside a scroll area and keeps them in step with the
 * controllers. The constructor makes all widgets once and connects them; afterwards they are only
 * filled, shown or hidden. Clicks go to the controllers, and their change signals lead to
 * refresh(), which reads everything again, so it does not matter which signal came or in what
 * order. The application controller is held weakly, and code that runs after construction checks
 * it before use.
 */
#include "Notch/Views/MusicServicesSetupView.hpp"

#include "App/AppController.hpp"
#include "Media/Views/MusicServiceCard.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lirva {
namespace {

using Kind = AppleMusicPresentationState::Kind;

/// A row of buttons, 8 points apart, kept to the leading edge.
QWidget* buttonRow(QWidget* parent, std::initializer_list<QWidget*> buttons)
{
    // The row is what refresh() shows or hides, which takes its buttons along in one step.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* button : buttons) {
        // The buttons come from makeButton() without a parent; from here on the row owns them.
        button->setParent(row);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the buttons keep their own size at the leading edge.
    layout->addStretch(1);
    return row;
}

WindowButton* makeButton(const QString& title, WindowButton::Kind kind, const char* identifier)
{
    // Made without a parent, so the caller has to place it in a row or layout, or it is never
    // deleted.
    auto* button = new WindowButton(title, kind);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setControlSize(WindowButton::ControlSize::small);
    if (kind == WindowButton::Kind::prominent) {
        NotchProminentButtonModifier::apply(button);
    }
    return button;
}

/// A scroll area as tall as its content, which it scrolls only when given
/// less height than that; it has no frame and no background of its own.
class FittingScrollArea : public QScrollArea {
public:
    // Takes ownership of the content through setWidget(). The content must stay in place for the
    // area's whole life, since the size methods use widget() without checking it.
    FittingScrollArea(QWidget* content, QWidget* parent)
        : QScrollArea(parent)
    {
        WindowStyle::styleScrollArea(this);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The content follows the width of the viewport, so wrapped text breaks to fit and no
        // sideways scrolling is needed.
        setWidgetResizable(true);
        setWidget(content);
        // Set after the area took it: it would paint the window's colour.
        content->setAutoFillBackground(false);
        // Lets eventFilter() see the content's layout requests, which are sent to the content and
        // not to this area.
        content->installEventFilter(this);
    }

    // Makes the surrounding layout ask heightForWidth(), as wrapped text needs more height in a
    // narrower panel.
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const QWidget* content = widget();
        // A content without a height for a given width is taken at its preferred height, whatever
        // the width.
        return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    }

    QSize sizeHint() const override { return widget()->sizeHint(); }
    // A height of 0 lets the layout squeeze the area below its content, which is when scrolling
    // begins; the width is still held to what the content needs.
    QSize minimumSizeHint() const override { return {widget()->minimumSizeHint().width(), 0}; }

protected:
    // The content's new height is this area's new ideal height too. The
    // content asks its own layout, or, having none above it, the viewport.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // New content can change whether it fits although the area's own size stays the same,
            // so no resize would bring the check about.
            fitScrollBar();
        }
        // The event is passed on rather than swallowed, because QScrollArea watches its widget
        // through this filter too.
        return QScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        // Settles the scroll bar first, so that the base class works with the right policy.
        fitScrollBar();
        QScrollArea::resizeEvent(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return QScrollArea::viewportEvent(event);
    }

private:
    // With a scroll bar the content is narrower and so taller: a content
    // that fits the full width must not keep the bar it once needed.
    void fitScrollBar()
    {
        // Measures the whole area and not the viewport, so the answer does not change when the bar
        // appears and the two cannot chase each other. Content that needs 300 points at full width
        // goes without a bar in an area 300 high and may have one at 299.
        const bool fits = height() >= heightForWidth(width());
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        // Setting a policy lays the area out again, so it is set only when it differs.
        if (verticalScrollBarPolicy() != policy) {
            setVerticalScrollBarPolicy(policy);
        }
    }
};

}  // namespace

// The controller must be alive during construction, as its parts are connected here; it may be
// deleted before the view later on. The optional action replaces the default of the manage button.
// Both flags are used here only, so alignment and heading are fixed for the life of the view.
MusicServicesSetupView::MusicServicesSetupView(AppController& appController, bool centersText, bool showsHeading,
                                               std::function<void()> manageServicesAction, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
    , m_manageServicesAction(std::move(manageServicesAction))
{
    setObjectName(QStringLiteral("musicHub"));
    const Qt::Alignment alignment = centersText ? Qt::AlignHCenter : Qt::AlignLeft;
    // Everything scrolls when the panel cannot grow enough for it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("musicHubContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The area takes the content, which was made without a parent, and with it the column that the
    // parts below are added to.
    auto* scrollArea = new FittingScrollArea(content, this);
    scrollArea->setObjectName(QStringLiteral("musicHubScroll"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scrollArea);

    // Without a heading m_explanation stays null, which refresh() checks before it sets the text.
    if (showsHeading) {
        auto* heading = new QWidget(this);
        auto* headingColumn = new QVBoxLayout(heading);
        headingColumn->setContentsMargins(0, 0, 0, 0);
        headingColumn->setSpacing(4);
        auto* title = new QLabel(QStringLiteral("Music"), heading);
        title->setObjectName(QStringLiteral("musicHubHeading"));
        WindowStyle::apply(title, TextStyle::headline);
        title->setAlignment(alignment);
        headingColumn->addWidget(title);
        // Left empty here; the text depends on both switches and is set by refresh().
        m_explanation = new QLabel(heading);
        m_explanation->setObjectName(QStringLiteral("musicHubExplanation"));
        m_explanation->setWordWrap(true);
        m_explanation->setAlignment(alignment);
        WindowStyle::apply(m_explanation, TextStyle::caption, TextRole::secondary);
        headingColumn->addWidget(m_explanation);
        column->addWidget(heading);
    }

    // Apple Music.
    m_appleMusicCard = new MusicServiceCard(MediaSourceID::appleMusic, QStringLiteral("musicHubAppleMusicToggle"), this);
    // The connections below live as long as this view, which can outlast the controller. Each
    // callback therefore holds this weak pointer instead of the reference.
    const QPointer<AppController> weak(&appController);
    connect(m_appleMusicCard, &MusicServiceCard::enabledToggled, this, [this, weak](bool enabled) {
        if (weak) {
            weak->setAppleMusicEnabled(enabled);
        }
        // The switch shows the setting, whatever became of the request.
        refreshAppleMusicSwitch();
    });
    auto* refreshButton = makeButton(QStringLiteral("Refresh"), WindowButton::Kind::bordered,
                                     "musicHubAppleMusicRefreshButton");
    connect(refreshButton, &QAbstractButton::clicked, this, &MusicServicesSetupView::retryAppleMusic);
    // This row and the one for a refusal are separate because they belong to different states;
    // refresh() shows at most one of them.
    m_appleMusicRefresh = buttonRow(m_appleMusicCard, {refreshButton});
    m_appleMusicCard->addActions(m_appleMusicRefresh);
    // A refusal comes from the session bus's policy: no settings page of the
    // desktop grants it, so trying again is the one action.
    auto* retry = makeButton(QStringLiteral("Retry"), WindowButton::Kind::bordered, "musicHubAppleMusicRetryButton");
    connect(retry, &QAbstractButton::clicked, this, &MusicServicesSetupView::retryAppleMusic);
    m_appleMusicDenied = buttonRow(m_appleMusicCard, {retry});
    m_appleMusicCard->addActions(m_appleMusicDenied);
    column->addWidget(m_appleMusicCard);

    // YouTube Music.
    m_youtubeMusicCard =
        new MusicServiceCard(MediaSourceID::youtubeMusic, QStringLiteral("musicHubYouTubeMusicToggle"), this);
    // Switching on and off are separate calls on the controller, so the new value picks one.
    connect(m_youtubeMusicCard, &MusicServiceCard::enabledToggled, this, [this, weak](bool enabled) {
        if (!weak) {
            return;
        }
        if (enabled) {
            weak->youtubeMusic().enable();
        } else {
            weak->youtubeMusic().disable();
        }
        // Reads the real state back at once, so a switch whose request did not take hold returns
        // to its old position even if no signal comes.
        refresh();
    });
    // The title font, as the rest of the hub, with digits in cells of one
    // width.
    m_pairingCode = new TabularDigitsLabel(m_youtubeMusicCard);
    m_pairingCode->setObjectName(QStringLiteral("musicHubYouTubeMusicPairingCode"));
    m_pairingCode->setFont(WindowStyle::font(TextStyle::title3, QFont::Medium));
    WindowStyle::setRole(m_pairingCode, TextRole::primary);
    // Lets the code be selected with the mouse and copied.
    m_pairingCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_youtubeMusicCard->addDetails(m_pairingCode);
    auto* pair = makeButton(QStringLiteral("Pair Extension"), WindowButton::Kind::prominent,
                            "musicHubYouTubeMusicPairButton");
    // Kept on its own because refresh() can hide this button while Retry beside it stays.
    m_youtubeMusicPair = pair;
    connect(pair, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->youtubeMusic().startPairing();
        }
    });
    auto* restart = makeButton(QStringLiteral("Retry"), WindowButton::Kind::bordered, "musicHubYouTubeMusicRetryButton");
    connect(restart, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->youtubeMusic().start(false);
        }
    });
    // The order in the list is the order on screen: pairing first, then Retry.
    m_youtubeMusicActions = buttonRow(m_youtubeMusicCard, {pair, restart});
    m_youtubeMusicCard->addActions(m_youtubeMusicActions);
    column->addWidget(m_youtubeMusicCard);

    auto* manage = new WindowButton(QStringLiteral("Manage music services\u2026"), WindowButton::Kind::plain, this);
    manage->setObjectName(QStringLiteral("musicHubManageButton"));
    manage->setTextStyle(TextStyle::caption);
    manage->setTextRole(TextRole::secondary);
    connect(manage, &QAbstractButton::clicked, this, &MusicServicesSetupView::manageServices);
    // The button follows the text alignment at its own width, whereas the cards are added without
    // one and fill the column.
    column->addWidget(manage, 0, alignment);

    AppleMusicController& appleMusic = appController.appleMusic();
    YouTubeMusicController& youtubeMusic = appController.youtubeMusic();
    connect(&appController.preferences(), &AppPreferences::appleMusicEnabledChanged, this,
            &MusicServicesSetupView::refresh);
    connect(&appleMusic, &AppleMusicController::stateChanged, this, &MusicServicesSetupView::refresh);
    connect(&appleMusic, &AppleMusicController::requestActivityChanged, this, &MusicServicesSetupView::refresh);
    // The list works because these signals share one type; a signal with other parameters would
    // not fit and needs a connect call of its own.
    for (auto signal : {&YouTubeMusicController::enabledChanged, &YouTubeMusicController::statusChanged,
                        &YouTubeMusicController::pairingCodeChanged, &YouTubeMusicController::requestActivityChanged,
                        &YouTubeMusicController::keyringUnavailableChanged,
                        &YouTubeMusicController::lacksExtensionIdentityChanged}) {
        connect(&youtubeMusic, signal, this, &MusicServicesSetupView::refresh);
    }
    // Fills in the texts and hides the parts that do not apply; until this call all rows count as
    // shown.
    refresh();
}

QString MusicServicesSetupView::explanation(bool appleMusicEnabled, bool youtubeMusicEnabled)
{
    // One service switched on is enough for the first text; the invitation to connect appears only
    // when both are off.
    return appleMusicEnabled || youtubeMusicEnabled
               ? QStringLiteral("No track is available. Check either service below.")
               : QStringLiteral("Connect a music player or YouTube Music to use playback controls.");
}

void MusicServicesSetupView::refreshAppleMusicSwitch()
{
    if (m_appController) {
        // Reads the stored setting and not the position of the switch, so the switch cannot drift
        // away from it.
        m_appleMusicCard->setServiceEnabled(m_appController->appleMusic().preferences().isAppleMusicEnabled());
    }
}

// Sets every changing part from the current state and keeps nothing between calls, so calling it
// too often does no harm. A new part that depends on state belongs here, together with a
// connection to its signal in the constructor.
void MusicServicesSetupView::refresh()
{
    // With the controller gone the hub keeps showing its last state.
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const AppleMusicController& appleMusic = controller.appleMusic();
    const YouTubeMusicController& youtubeMusic = controller.youtubeMusic();
    const bool appleEnabled = controller.appleMusic().preferences().isAppleMusicEnabled();

    if (m_explanation) {
        m_explanation->setText(explanation(appleEnabled, youtubeMusic.isEnabled()));
    }

    const bool checking = appleMusic.isShowingRequestActivity();
    m_appleMusicCard->setStatus(MusicServiceCard::appleMusicStatus(appleMusic, QStringLiteral("Checking music player\u2026")));
    m_appleMusicCard->setLoading(checking);
    refreshAppleMusicSwitch();
    // While a check is shown or the service is off, neither row of actions appears. With the
    // service on and no check, noTrack shows Refresh, permissionDenied shows Retry, and a kind
    // named in neither condition shows no button.
    const bool offersActions = appleEnabled && !checking;
    const Kind kind = appleMusic.state().kind;
    m_appleMusicRefresh->setVisible(offersActions
                                    && (kind == Kind::notRunning || kind == Kind::noTrack || kind == Kind::unavailable));
    m_appleMusicDenied->setVisible(offersActions && kind == Kind::permissionDenied);

    m_youtubeMusicCard->setStatus(youtubeMusic.status());
    m_youtubeMusicCard->setLoading(youtubeMusic.isShowingRequestActivity());
    m_youtubeMusicCard->setServiceEnabled(youtubeMusic.isEnabled());
    // A build without the extension's identity cannot turn YouTube Music on.
    m_youtubeMusicCard->toggle()->setEnabled(!youtubeMusic.lacksExtensionIdentity());
    const std::optional<QString>& code = youtubeMusic.pairingCode();
    // Without a code the label is hidden and its text and spoken name are emptied too, so an old
    // code does not linger in it.
    m_pairingCode->setVisible(code.has_value());
    m_pairingCode->setText(code.value_or(QString()));
    // Assistive technologies get a form of the code meant for speech instead of the text on
    // screen.
    m_pairingCode->setAccessibleName(code ? MusicServiceCard::spokenPairingCode(*code) : QString());
    // Hides the whole row when the service is off. The pairing button has its own condition below,
    // and it appears only when both hold; Qt keeps a child's setting while its parent is hidden,
    // so the order of the two calls is free.
    m_youtubeMusicActions->setVisible(youtubeMusic.isEnabled());
    // Without a keyring that can keep it (none runs, or it is locked) no
    // pairing is offered: Retry looks at the keyring again.
    m_youtubeMusicPair->setVisible(!youtubeMusic.isKeyringUnavailable());
}

// Serves both the Refresh and the Retry button. The cards are not touched here: they change when
// the controller's signals reach refresh().
void MusicServicesSetupView::retryAppleMusic()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    // The player is asked first; polling and the notch's presentation are brought up to date after
    // that call.
    controller.appleMusic().refresh(true);
    controller.updateAppleMusicPolling(false);
    controller.refreshNotchPresentation();
}

void MusicServicesSetupView::manageServices()
{
    // A given action takes over completely, so the settings request below is not made as well. The
    // check is also needed because calling an empty std::function throws.
    if (m_manageServicesAction) {
        m_manageServicesAction();
        return;
    }
    if (m_appController) {
        // The same path as the menu's "Settings…".
        requestSettings(*m_appController);
    }
}

}  // namespace lirva
