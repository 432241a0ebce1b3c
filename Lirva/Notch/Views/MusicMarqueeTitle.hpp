#pragma once

#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>

namespace lirva {

/// The title of the track that plays, on one line. A title that fits stands
/// still at the leading edge. One that is too wide scrolls sideways in an
/// endless loop while motion is allowed (two copies with a gap between them,
/// resting at the start of every cycle), and is cut off with an ellipsis
/// while it is not. The caller sets the font, the colour (the foreground
/// role) and the identifier; assistive technologies read the title once.
///
/// The scrolling offset is a pure function of the time since the loop began;
/// the widget only repaints, at most 30 times a second (on the frames of the
/// shared `MotionFrameTicker`), while the title scrolls and is visible, and
/// not at all during the rests.
///
/// The title is laid out once per title, font and box: a scrolling title is
/// drawn from tiles of it kept as pixmaps (only those in view are kept), a
/// still one from its cut form kept as text, so a frame costs the same for a
/// title of any length.
class MusicMarqueeTitle : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// Points between the two copies of the title.
    static constexpr qreal gap = 32;
    /// Points per second.
    static constexpr qreal speed = 28;
    /// The rest at the start of every cycle, in seconds.
    static constexpr double restSeconds = 1.5;
    /// The shortest wait between two frames: at most 30 a second.
    static constexpr std::chrono::milliseconds minimumFrameInterval{34};

    explicit MusicMarqueeTitle(QWidget* parent = nullptr);
    MusicMarqueeTitle(const QString& title, bool animates, QWidget* parent = nullptr);

    /// The length of one cycle, rest included, for a title `textWidth` wide.
    static double cycleDuration(qreal textWidth);
    /// How far the title has moved left `elapsedSeconds` into its loop, for a
    /// title `textWidth` wide in a box `boxWidth` wide: 0 when it fits, while
    /// it rests and for a time before the loop began; at most one title and
    /// one gap.
    static qreal offset(double elapsedSeconds, qreal textWidth, qreal boxWidth);
    /// Whether a title `textWidth` wide scrolls in a box `boxWidth` wide.
    static bool scrolls(qreal textWidth, qreal boxWidth, bool animates, bool reducesMotion);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    /// The caller allows scrolling.
    bool animates() const { return m_animates; }
    void setAnimates(bool animates);
    /// The desktop asks for less motion.
    bool reducesMotion() const { return m_reducesMotion; }
    void setReducesMotion(bool reduces);
    /// The monotonic clock the loop runs on; tests move it by hand.
    void setClock(Clock clock);

    /// The width of the whole title on one line, in the widget's font.
    qreal textWidth() const { return m_textWidth; }
    bool isScrolling() const { return m_scrolling; }
    /// The offset that a paint now would draw.
    qreal currentOffset() const;
    /// What a paint now would write while the title stands still: the title,
    /// or as much of it as fits followed by an ellipsis.
    QString displayedText() const;
    /// Whether a frame is scheduled.
    bool isTicking() const;

    /// Points of the title one cached tile holds.
    static constexpr int tileWidth = 256;
    /// Tiles laid out since the title, font or box last changed; tests read it.
    int tilesLaidOut() const { return m_tilesLaidOut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    /// Forgets the laid-out forms of the title.
    void dropLayout();
    /// Draws the title with its leading edge at `x`, from tiles.
    void drawTiles(QPainter& painter, qreal x);
    const QPixmap& tile(int index);
    /// Decides between the still and the scrolling form; a new title, title
    /// width or box width starts the loop again from its rest.
    void refreshForm();
    void scheduleFrame();
    double elapsedSeconds() const;

    QString m_title;
    bool m_animates = false;
    bool m_reducesMotion = false;
    qreal m_textWidth = 0;
    Clock m_clock;
    bool m_scrolling = false;
    std::chrono::steady_clock::time_point m_startedAt;
    /// What the running loop was started for: title, title width, box width.
    QString m_loopTitle;
    qreal m_loopTextWidth = -1;
    int m_loopBoxWidth = -1;
    /// The still form for the box width it was cut for.
    mutable QString m_displayedText;
    mutable int m_displayedWidth = -1;
    /// Tiles of the scrolling form by index, and what they were drawn for.
    std::map<int, QPixmap> m_tiles;
    struct TileKey {
        int height = -1;
        qreal pixelRatio = 0;
        QRgb colour = 0;
        bool operator==(const TileKey&) const = default;
    };
    TileKey m_tileKey;
    int m_tilesLaidOut = 0;
};

}  // namespace lirva
