#include "Notch/Views/ExpandedMediaView.hpp"

#include "App/AppController.hpp"
#include "Media/Views/MediaArtworkTile.hpp"
#include "Media/Views/MediaPlaybackProgressView.hpp"
#include "Notch/Views/CompactMediaView.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"
#include "Notch/Views/NotchMotion.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// A round transport button: the accent-filled primary one (36 points, a
/// 14-point glyph) or a faint one (28 points, an 11-point glyph). The circle
/// is also what takes clicks; the glyph keeps the text colour.
class TransportButton : public QAbstractButton {
public:
    TransportButton(bool primary, QWidget* parent)
        : QAbstractButton(parent)
        , m_primary(primary)
    {
        const int side = primary ? 36 : 28;
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Its help repeats its name: Lirva's interface reads the name once.
        AccessibleControl::describe(this, QAccessible::Button);
    }

    void setSymbol(const QString& name)
    {
        if (property("symbolName").toString() != name) {
            setProperty("symbolName", name);
            update();
        }
    }

protected:
    bool hitButton(const QPoint& position) const override
    {
        const QPointF offset = QPointF(position) - QRectF(rect()).center();
        return offset.x() * offset.x() + offset.y() * offset.y() <= (width() / 2.0) * (width() / 2.0);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            painter.setOpacity(WindowStyle::disabledOpacity);
        }
        const QPalette colors = WindowStyle::enabledColors(this);
        QColor fill = m_primary ? ColorPalette::mediaAccent() : QColor(255, 255, 255, 20);
        if (isDown()) {
            fill = fill.darker(120);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        if (WindowStyle::showsFocusRing(this)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ColorPalette::primary(colors, 0.6), 1.5));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        const qreal glyph = m_primary ? 14 : 11;
        const QRectF square(QRectF(rect()).center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
        SymbolImage::paint(painter, square, property("symbolName").toString(),
                           WindowStyle::color(colors, TextRole::primary));
    }

private:
    bool m_primary;
};

}  // namespace

ExpandedMediaView::ExpandedMediaView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchExpandedMedia"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_artwork = new MediaArtworkTile(QImage(), CompactMediaView::fallbackSymbol(std::nullopt), 48, 10, this);
    row->addWidget(m_artwork, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    m_source = new ElidedLabel(QString(), 1, this);
    m_source->setObjectName(QStringLiteral("notchMediaSource"));
    WindowStyle::apply(m_source, TextStyle::caption2, TextRole::secondary);
    text->addWidget(m_source);
    m_title = new MusicMarqueeTitle(this);
    m_title->setObjectName(QStringLiteral("notchExpandedMusicTitle"));
    m_title->setFont(WindowStyle::font(TextStyle::headline));
    text->addWidget(m_title);
    m_artist = new ElidedLabel(QString(), 1, this);
    m_artist->setObjectName(QStringLiteral("notchMediaArtist"));
    WindowStyle::apply(m_artist, TextStyle::callout, TextRole::secondary);
    text->addWidget(m_artist);
    m_album = new ElidedLabel(QString(), 1, this);
    m_album->setObjectName(QStringLiteral("notchMediaAlbum"));
    // The secondary colour: the tertiary one reads at less than 4.5:1 on the
    // notch's black.
    WindowStyle::apply(m_album, TextStyle::caption, TextRole::secondary);
    text->addWidget(m_album);
    for (QWidget* line : {static_cast<QWidget*>(m_source), static_cast<QWidget*>(m_title),
                          static_cast<QWidget*>(m_artist), static_cast<QWidget*>(m_album)}) {
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    row->addLayout(text, 1);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(8);
    const QPointer<AppController> weak(&appController);
    const struct {
        MediaCommand command;
        const char* identifier;
        const char* label;
        const char* symbol;
        bool primary;
    } buttons[] = {{MediaCommand::previous, "notchMediaPreviousButton", "Previous", "backward.fill", false},
                   {MediaCommand::playPause, "notchMediaPlayPauseButton", "Play/Pause", "play.fill", true},
                   {MediaCommand::next, "notchMediaNextButton", "Next", "forward.fill", false}};
    for (const auto& entry : buttons) {
        auto* button = new TransportButton(entry.primary, this);
        button->setObjectName(QString::fromLatin1(entry.identifier));
        button->setToolTip(QString::fromLatin1(entry.label));
        button->setAccessibleName(QString::fromLatin1(entry.label));
        button->setSymbol(QString::fromLatin1(entry.symbol));
        const MediaCommand command = entry.command;
        connect(button, &QAbstractButton::clicked, this, [this, weak, command] {
            if (weak) {
                weak->performMediaCommand(command, m_drawn);
            }
        });
        transport->addWidget(button, 0, Qt::AlignVCenter);
        switch (command) {
        case MediaCommand::previous:
            m_previous = button;
            break;
        case MediaCommand::playPause:
            m_playPause = button;
            break;
        case MediaCommand::next:
            m_next = button;
            break;
        }
    }
    row->addLayout(transport);
    column->addLayout(row);

    // The progress sits 4 points lower than the spacing alone would put it.
    m_progressSlot = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(m_progressSlot);
    progressColumn->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_progressSlot);

    m_commandError = new QLabel(this);
    m_commandError->setObjectName(QStringLiteral("notchMediaCommandError"));
    m_commandError->setWordWrap(true);
    m_commandError->setTextFormat(Qt::PlainText);
    WindowStyle::apply(m_commandError, TextStyle::caption, TextRole::secondary);
    column->addWidget(m_commandError);
    // At the top over a stretch, so the wrapped error keeps all its lines.
    column->addStretch(1);

    MediaCoordinator& media = appController.media();
    connect(&media, &MediaCoordinator::activeChanged, this, &ExpandedMediaView::refresh);
    connect(&appController.artworkLoader(), &MediaArtworkLoader::imageChanged, this,
            &ExpandedMediaView::refreshArtwork);
    connect(&appController.artworkLoader(), &MediaArtworkLoader::keyChanged, this, &ExpandedMediaView::refreshArtwork);
    connect(&appController.youtubeMusic(), &YouTubeMusicController::commandErrorChanged, this,
            &ExpandedMediaView::refresh);
    connect(&appController.youtubeMusic(), &YouTubeMusicController::requestActivityChanged, this,
            &ExpandedMediaView::refresh);
    connect(&appController.appleMusic(), &AppleMusicController::requestActivityChanged, this,
            &ExpandedMediaView::refresh);
    NotchMotion::observe(appController, this, [this] { refreshMotion(); });
    refresh();
    refreshMotion();
}

void ExpandedMediaView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    m_drawn = controller.media().active();
    const bool playing = CompactMediaView::isPlaying(m_drawn);

    m_source->setText(controller.mediaSourceName());
    m_title->setTitle(CompactMediaView::title(m_drawn));
    const QString artist = m_drawn ? QString::fromStdString(m_drawn->artist) : QString();
    const QString album = m_drawn ? QString::fromStdString(m_drawn->album) : QString();
    m_artist->setText(artist);
    m_artist->setVisible(!artist.isEmpty());
    m_album->setText(album);
    m_album->setVisible(!album.isEmpty());
    refreshArtwork();

    const bool busy = controller.isShowingMediaRequestActivity();
    const auto offers = [&](MediaCommand command) {
        return m_drawn && !busy && m_drawn->capabilities.count(command) > 0;
    };
    m_previous->setEnabled(offers(MediaCommand::previous));
    m_playPause->setEnabled(offers(MediaCommand::playPause));
    m_next->setEnabled(offers(MediaCommand::next));
    static_cast<TransportButton*>(m_playPause)
        ->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));

    if (m_drawn && !m_progress) {
        m_progress = new MediaPlaybackProgressView(*m_drawn, QStringLiteral("notchMedia"), true, m_progressSlot);
        m_progressSlot->layout()->addWidget(m_progress);
    } else if (m_drawn) {
        m_progress->setSnapshot(*m_drawn);
    }
    m_progressSlot->setVisible(m_drawn.has_value());

    const std::optional<QString> error = controller.mediaCommandError();
    m_commandError->setText(error.value_or(QString()));
    m_commandError->setVisible(error.has_value());
}

void ExpandedMediaView::refreshArtwork()
{
    if (!m_appController) {
        return;
    }
    m_artwork->setFallbackSymbol(CompactMediaView::fallbackSymbol(m_drawn));
    m_artwork->setImage(m_appController->mediaArtworkImage());
}

void ExpandedMediaView::refreshMotion()
{
    if (m_appController) {
        m_title->setAnimates(NotchMotion::isAllowed(*m_appController));
    }
}

}  // namespace lirva
