/*
 * Shows the active media's artwork and level meter in the two wings and gives both wings matching
 * accessibility texts. The constructor lays out the widgets with placeholder content, then refresh
 * fills them from the media coordinator and the controller's artwork. Changes of the active media,
 * the artwork image or the artwork key all run that same full refresh, so it does not matter which
 * of them arrives first.
 */
#include "Notch/Views/NotchedCompactMediaView.hpp"

#include "App/AppController.hpp"
#include "Media/Views/MediaArtworkTile.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/CompactMediaView.hpp"
#include "Notch/Views/NotchCompactButton.hpp"
#include "Notch/Views/NotchMotion.hpp"

#include <QHBoxLayout>

namespace lirva {

NotchedCompactMediaView::NotchedCompactMediaView(AppController& appController, qreal leftWingWidth,
                                                 qreal reservedCenterWidth, qreal rightWingWidth, QWidget* parent)
    : NotchedCompactRow(appController, QStringLiteral("notchCompactMediaCenter"), parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchNotchedCompactMedia"));

    // Left wing: the artwork, beside the notch.
    leftWing()->setObjectName(QStringLiteral("notchCompactMedia"));
    auto* leftRow = new QHBoxLayout(leftWing());
    leftRow->setContentsMargins(0, 0, 6, 0);
    leftRow->addStretch(1);
    // The empty image and the symbol for no media are only starting values; the refresh at the end
    // of the constructor replaces both.
    m_artwork = new MediaArtworkTile(QImage(), CompactMediaView::fallbackSymbol(std::nullopt), 24, 6, leftWing());
    leftRow->addWidget(m_artwork, 0, Qt::AlignVCenter);

    // Right wing: the level meter, beside the notch, in a frame 16 wide.
    rightWing()->setObjectName(QStringLiteral("notchCompactMediaState"));
    auto* rightRow = new QHBoxLayout(rightWing());
    // The stretch follows the meter here but precedes the artwork in the other wing, so each sits
    // 6 from its wing's inner edge and spare width collects on the outer side.
    rightRow->setContentsMargins(6, 0, 10, 0);
    m_indicator = new CompactMediaPlaybackIndicator(rightWing());
    m_indicator->setObjectName(QStringLiteral("notchCompactMediaIndicator"));
    m_indicator->setFixedWidth(16);
    rightRow->addWidget(m_indicator, 0, Qt::AlignVCenter);
    rightRow->addStretch(1);
    NotchCompactButton::makeFace(m_artwork);
    NotchCompactButton::makeFace(m_indicator);

    setWingWidths(leftWingWidth, reservedCenterWidth, rightWingWidth);

    connect(&appController.media(), &MediaCoordinator::activeChanged, this, &NotchedCompactMediaView::refresh);
    connect(&appController.artworkLoader(), &MediaArtworkLoader::imageChanged, this,
            &NotchedCompactMediaView::refresh);
    connect(&appController.artworkLoader(), &MediaArtworkLoader::keyChanged, this, &NotchedCompactMediaView::refresh);
    NotchMotion::observe(appController, this, [this] { refreshMotion(); });
    refresh();
    refreshMotion();
}

void NotchedCompactMediaView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    // This may be empty. It is passed on as it is, and the CompactMediaView helpers turn a missing
    // snapshot into a symbol, a state and a title, so no branch is needed here.
    const std::optional<MediaSnapshot>& active = controller.media().active();
    const bool playing = CompactMediaView::isPlaying(active);
    const QString source = controller.mediaSourceName();
    const QString state = CompactMediaView::stateText(playing);

    m_artwork->setFallbackSymbol(CompactMediaView::fallbackSymbol(active));
    m_artwork->setImage(controller.mediaArtworkImage());
    leftWing()->setAccessibleName(CompactMediaView::expandLabel(source));
    leftWing()->setAccessibilityValue(state);
    leftWing()->setToolTip(source);

    m_indicator->setPlaying(playing);
    // Both wings do the same thing, so the title after " for " tells their names apart; the state
    // text is the same on both.
    rightWing()->setAccessibleName(CompactMediaView::expandLabel(source) + QStringLiteral(" for ")
                                   + CompactMediaView::title(active));
    rightWing()->setAccessibilityValue(state);
}

void NotchedCompactMediaView::refreshMotion()
{
    // The meter's permission to animate is set apart from its playing state, so a change of motion
    // setting needs no new media data.
    if (m_appController) {
        m_indicator->setAnimates(NotchMotion::isAllowed(*m_appController));
    }
}

}  // namespace lirva
