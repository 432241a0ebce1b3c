/*
 * Fills one strip with the artwork, title and playing state of the active media snapshot. The
 * constructor builds the three child widgets, connects the signals and then runs both update paths
 * once. refresh() reads the controller again on each media or artwork signal, while
 * refreshMotion() handles only whether the title and the indicator may move. The static helpers
 * turn a snapshot, or none, into the strings and sizes that are shown.
 */
#include "Notch/Views/CompactMediaView.hpp"

#include "App/AppController.hpp"
#include "Media/Views/MediaArtworkTile.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"
#include "Notch/Views/NotchMotion.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>

#include <algorithm>

namespace lirva {

CompactMediaView::CompactMediaView(AppController& appController, QWidget* parent)
    : NotchCompactButton(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchCompactMedia"));
    expandNotchOnClick(appController);

    auto* row = makeStripRow(9);
    // The strip takes the height it is given; the tile follows it.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    // Starts with no image and the symbol for no snapshot, "music.note"; refresh() sets both from
    // the controller before the constructor ends.
    m_artwork = new MediaArtworkTile(QImage(), fallbackSymbol(std::nullopt), 24, 6, this);
    row->addWidget(m_artwork, 0, Qt::AlignVCenter);
    m_title = new MusicMarqueeTitle(this);
    m_title->setObjectName(QStringLiteral("notchCompactMusicTitle"));
    m_title->setFont(WindowStyle::font(TextStyle::callout, QFont::Medium));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title has the only stretch factor, so it takes the width that the artwork and the
    // indicator leave over.
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    m_indicator = new CompactMediaPlaybackIndicator(this);
    m_indicator->setObjectName(QStringLiteral("notchCompactMediaIndicator"));
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);
    for (QWidget* face : {static_cast<QWidget*>(m_artwork), static_cast<QWidget*>(m_title),
                          static_cast<QWidget*>(m_indicator)}) {
        makeFace(face);
    }

    // The snapshot and its artwork can change at different moments, so each of the three signals
    // leads to the same full refresh.
    connect(&appController.media(), &MediaCoordinator::activeChanged, this, &CompactMediaView::refresh);
    connect(&appController.artworkLoader(), &MediaArtworkLoader::imageChanged, this, &CompactMediaView::refresh);
    connect(&appController.artworkLoader(), &MediaArtworkLoader::keyChanged, this, &CompactMediaView::refresh);
    NotchMotion::observe(appController, this, [this] { refreshMotion(); });
    refresh();
    refreshMotion();
}

QString CompactMediaView::fallbackSymbol(const std::optional<MediaSnapshot>& active)
{
    return active && active->source == MediaSourceID::youtubeMusic ? QStringLiteral("play.rectangle.fill")
                                                                   : QStringLiteral("music.note");
}

QString CompactMediaView::title(const std::optional<MediaSnapshot>& active)
{
    return active ? QString::fromStdString(active->title) : QStringLiteral("Music");
}

// With no snapshot this is false, so an idle strip shows "Music" with the note symbol and reports
// "Paused".
bool CompactMediaView::isPlaying(const std::optional<MediaSnapshot>& active)
{
    return active && active->playbackState == MediaPlaybackState::playing;
}

QString CompactMediaView::stateText(bool playing)
{
    return playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QString CompactMediaView::expandLabel(const QString& sourceName)
{
    return QStringLiteral("Expand ") + sourceName + QStringLiteral(" controls");
}

// A height of 20 gives 12, a height of 40 gives 32 and is cut to 24, and a height of 5 gives -3
// and is raised to 1.
qreal CompactMediaView::tileSize(qreal height)
{
    return std::min(std::max(height - 8, qreal(1)), qreal(24));
}

void CompactMediaView::resizeEvent(QResizeEvent* event)
{
    NotchCompactButton::resizeEvent(event);
    // The side follows the strip's real height after each resize, so the tile shrinks with a low
    // strip.
    m_artwork->setTileSize(tileSize(height()));
}

void CompactMediaView::refresh()
{
    // The QPointer turns null once the controller is destroyed; the strip then keeps what it last
    // showed.
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const std::optional<MediaSnapshot>& active = controller.media().active();
    // Worked out once, so the indicator and the accessibility value agree within one refresh.
    const bool playing = isPlaying(active);
    const QString source = controller.mediaSourceName();
    m_artwork->setFallbackSymbol(fallbackSymbol(active));
    m_artwork->setImage(controller.mediaArtworkImage());
    m_title->setTitle(title(active));
    m_indicator->setPlaying(playing);
    setAccessibleName(expandLabel(source));
    setAccessibilityValue(stateText(playing));
    setToolTip(source);
}

void CompactMediaView::refreshMotion()
{
    if (m_appController) {
        // One answer goes to both moving parts, so the title and the indicator start and stop
        // together.
        const bool animates = NotchMotion::isAllowed(*m_appController);
        m_title->setAnimates(animates);
        m_indicator->setAnimates(animates);
    }
}

}  // namespace lirva
