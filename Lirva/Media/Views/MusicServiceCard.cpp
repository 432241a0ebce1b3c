/*
 * Lays out a settings-like card for one music source and leaves its behaviour to the caller. The
 * constructor builds a header row and a status row in one column; callers then add widgets, and
 * m_detailsEnd keeps details above the actions whatever the order of the calls. The card decides
 * nothing about the service: turning the switch only emits a signal, and the caller sets status,
 * loading and switch state. The static helpers turn a source, a controller's state or a pairing
 * code into text.
 */
#include "Media/Views/MusicServiceCard.hpp"

#include "Media/AppleMusicController.hpp"

#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// How far a framed card's content stands in from its edges.
constexpr int framePadding = 12;

}  // namespace

// Request activity is tested first, so a refresh hides the last known state. Otherwise the
// controller's kind picks the sentence, with the player's own name put in where one is known.
QString MusicServiceCard::appleMusicStatus(const AppleMusicController& appleMusic, const QString& loadingText)
{
    using Kind = AppleMusicPresentationState::Kind;
    if (appleMusic.isShowingRequestActivity()) {
        return loadingText;
    }
    // The player that was read goes by its own name where it gave one.
    const QString& ownName = appleMusic.state().playerName;
    // This form opens a sentence, hence the capital; permissionDenied puts the name in
    // mid-sentence and uses a lower-case form of its own.
    const QString player = ownName.isEmpty() ? QStringLiteral("The music player") : ownName;
    switch (appleMusic.state().kind) {
    case Kind::notEnabled:
        return QStringLiteral("Music player controls are off.");
    case Kind::notRunning:
        return QStringLiteral(
            "Start a music player that supports MPRIS, such as Rhythmbox or mpv, to show playback controls.");
    case Kind::noTrack:
        return QStringLiteral("%1 is open, but no playable track is selected.").arg(player);
    case Kind::permissionDenied:
        // The bus's own policy refused the call: nothing in Lirva can grant it.
        return QStringLiteral("The session bus does not let Lirva control %1.")
            .arg(ownName.isEmpty() ? QStringLiteral("the music player") : ownName);
    case Kind::unavailable:
        return QStringLiteral("%1 isn't answering right now. Try refreshing.").arg(player);
    case Kind::ready:
        return ownName.isEmpty() ? QStringLiteral("Music player controls are ready.")
                                 : QStringLiteral("Controls for %1 are ready.").arg(ownName);
    }
    // The switch has no default, which lets a compiler warn about a kind that is not handled; a
    // value outside the enumerators gives an empty status.
    return {};
}

// "123456" becomes "Pairing code 1 2 3 4 5 6"; an empty code leaves just the opening words.
QString MusicServiceCard::spokenPairingCode(const QString& code)
{
    QStringList characters;
    for (const QChar character : code) {
        characters << QString(character);
    }
    return QStringLiteral("Pairing code ") + characters.join(QLatin1Char(' '));
}

MusicServiceCard::MusicServiceCard(MediaSourceID source, const QString& toggleIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(framePadding, framePadding, framePadding, framePadding);
    m_column->setSpacing(9);

    const QString serviceName = name(source);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* symbol = new SymbolView(symbolName(source), 15, TextRole::primary, this);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* title = new QLabel(serviceName, this);
    WindowStyle::apply(title, TextStyle::headline);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(12);
    m_toggle = new SettingsSwitch(QStringLiteral("Enable ") + serviceName, toggleIdentifier, this);
    m_toggle->setTitleHidden(true);
    m_toggle->setAccessibleName(QStringLiteral("Enable ") + serviceName + QStringLiteral(" controls"));
    // The request is passed on as it comes; the card does not store the new state, so the caller
    // answers through setServiceEnabled().
    connect(m_toggle, &SettingsSwitch::valueRequested, this, &MusicServiceCard::enabledToggled);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_column->addLayout(header);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(7);
    m_spinner = new ActivitySpinner(this, 12);
    m_spinner->hide();
    statusRow->addWidget(m_spinner, 0, Qt::AlignTop);
    m_status = new QLabel(this);
    QString statusIdentifier = toggleIdentifier;
    // "cardToggle" gives "cardStatus"; an identifier without that ending keeps its full text and
    // gets "Status" added. The 6 is the length of "Toggle".
    if (statusIdentifier.endsWith(QStringLiteral("Toggle"))) {
        statusIdentifier.chop(6);
    }
    m_status->setObjectName(statusIdentifier + QStringLiteral("Status"));
    m_status->setWordWrap(true);
    // The status may contain a name that a player supplies. Without this, QLabel would guess the
    // format and could read such a name as markup.
    m_status->setTextFormat(Qt::PlainText);
    WindowStyle::apply(m_status, TextStyle::caption, TextRole::secondary);
    statusRow->addWidget(m_status, 1);
    m_column->addLayout(statusRow);
    // The header and the status row are in the column by now, so this is 2 and the first detail
    // goes in at index 2.
    m_detailsEnd = m_column->count();
}

QString MusicServiceCard::name(MediaSourceID source)
{
    // The local side is whichever player runs, so its card has a name for any of them.
    return source == MediaSourceID::appleMusic ? AppleMusicController::neutralPlayerName
                                               : QString::fromUtf8(displayName(source));
}

QString MusicServiceCard::symbolName(MediaSourceID source)
{
    return source == MediaSourceID::youtubeMusic ? QStringLiteral("play.rectangle.fill")
                                                 : QStringLiteral("music.note");
}

QString MusicServiceCard::status() const
{
    return m_status->text();
}

void MusicServiceCard::setStatus(const QString& status)
{
    m_status->setText(status);
}

void MusicServiceCard::setLoading(bool loading)
{
    // Kept apart from the spinner's visibility, because isVisible() is also false while the card
    // itself is not on screen.
    m_isLoading = loading;
    m_spinner->setVisible(loading);
}

bool MusicServiceCard::isServiceEnabled() const
{
    return m_toggle->isOn();
}

void MusicServiceCard::setServiceEnabled(bool enabled)
{
    m_toggle->setOn(enabled);
}

void MusicServiceCard::addDetails(QWidget* widget)
{
    // Moving the index on keeps details in the order they were added. Actions are appended behind
    // it, so adding one leaves the index valid.
    m_column->insertWidget(m_detailsEnd++, widget);
}

void MusicServiceCard::addActions(QWidget* widget)
{
    m_column->addWidget(widget);
}

void MusicServiceCard::setFramed(bool framed)
{
    m_isFramed = framed;
    const int padding = framed ? framePadding : 0;
    // The constructor sets the framed margins itself, to match m_isFramed starting as true; both
    // places must agree on framePadding.
    m_column->setContentsMargins(padding, padding, padding, padding);
    update();
}

void MusicServiceCard::paintEvent(QPaintEvent*)
{
    if (!m_isFramed) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = WindowStyle::color(palette(), TextRole::quaternary);
    // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.35.
    fill.setAlphaF(fill.alphaF() * 0.7f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill);
}

}  // namespace lirva
