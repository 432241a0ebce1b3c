#include "Notch/Views/NotchedCompactMediaView.hpp"

#include "App/AppController.hpp"
#include "Media/Views/MediaArtworkTile.hpp"
#include "Notch/Views/AccessibilityHidden.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/CompactMediaView.hpp"
#include "Notch/Views/NotchCompactButton.hpp"
#include "Notch/Views/NotchMotion.hpp"

#include <QHBoxLayout>

#include <cmath>

namespace lirva {
namespace {

int wholePoints(qreal width)
{
    return std::max(0, static_cast<int>(std::lround(width)));
}

}  // namespace

NotchedCompactMediaView::NotchedCompactMediaView(AppController& appController, qreal leftWingWidth,
                                                 qreal reservedCenterWidth, qreal rightWingWidth, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchNotchedCompactMedia"));
    const QPointer<AppController> weak(&appController);
    const auto expand = [weak] {
        if (weak) {
            weak->expandNotch(true);
        }
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left wing: the artwork, beside the notch.
    m_leftWing = new NotchCompactButton(this);
    m_leftWing->setObjectName(QStringLiteral("notchCompactMedia"));
    connect(m_leftWing, &QAbstractButton::clicked, this, expand);
    auto* leftRow = new QHBoxLayout(m_leftWing);
    leftRow->setContentsMargins(0, 0, 6, 0);
    leftRow->addStretch(1);
    m_artwork = new MediaArtworkTile(QImage(), CompactMediaView::fallbackSymbol(std::nullopt), 24, 6, m_leftWing);
    leftRow->addWidget(m_artwork, 0, Qt::AlignVCenter);
    row->addWidget(m_leftWing);

    // Over the notch: nothing, and no clicks.
    m_center = new QWidget(this);
    m_center->setObjectName(QStringLiteral("notchCompactMediaCenter"));
    m_center->setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(m_center);
    row->addWidget(m_center);

    // Right wing: the level meter, beside the notch, in a frame 16 wide.
    m_rightWing = new NotchCompactButton(this);
    m_rightWing->setObjectName(QStringLiteral("notchCompactMediaState"));
    connect(m_rightWing, &QAbstractButton::clicked, this, expand);
    auto* rightRow = new QHBoxLayout(m_rightWing);
    rightRow->setContentsMargins(6, 0, 10, 0);
    m_indicator = new CompactMediaPlaybackIndicator(m_rightWing);
    m_indicator->setObjectName(QStringLiteral("notchCompactMediaIndicator"));
    m_indicator->setFixedWidth(16);
    rightRow->addWidget(m_indicator, 0, Qt::AlignVCenter);
    rightRow->addStretch(1);
    row->addWidget(m_rightWing);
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

void NotchedCompactMediaView::setWingWidths(qreal leftWingWidth, qreal reservedCenterWidth, qreal rightWingWidth)
{
    m_leftWing->setFixedWidth(wholePoints(leftWingWidth));
    m_center->setFixedWidth(wholePoints(reservedCenterWidth));
    m_rightWing->setFixedWidth(wholePoints(rightWingWidth));
}

void NotchedCompactMediaView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const std::optional<MediaSnapshot>& active = controller.media().active();
    const bool playing = CompactMediaView::isPlaying(active);
    const QString source = controller.mediaSourceName();
    const QString state = CompactMediaView::stateText(playing);

    m_artwork->setFallbackSymbol(CompactMediaView::fallbackSymbol(active));
    m_artwork->setImage(controller.mediaArtworkImage());
    m_leftWing->setAccessibleName(CompactMediaView::expandLabel(source));
    m_leftWing->setAccessibilityValue(state);
    m_leftWing->setToolTip(source);

    m_indicator->setPlaying(playing);
    m_rightWing->setAccessibleName(CompactMediaView::expandLabel(source) + QStringLiteral(" for ")
                                   + CompactMediaView::title(active));
    m_rightWing->setAccessibilityValue(state);
}

void NotchedCompactMediaView::refreshMotion()
{
    if (m_appController) {
        m_indicator->setAnimates(NotchMotion::isAllowed(*m_appController));
    }
}

}  // namespace lirva
