#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>

namespace lirva {

/// A 16 by 16 point glyph of four vertical bars that move like a level meter
/// while a track plays and motion is allowed, and stand still otherwise. The
/// bars take the media accent while the track plays and the secondary text
/// colour while it does not. Hidden from accessibility: the text beside it
/// says whether music plays.
///
/// While it moves it repaints at most 12 times a second, on frames of the
/// shared `MotionFrameTicker` (so together with a scrolling title); still, it
/// asks for no frames at all.
class CompactMediaPlaybackIndicator : public QWidget {
    Q_OBJECT

public:
    /// Seconds since 1 January 2001; the bars' phase.
    using Clock = std::function<double()>;

    static constexpr int side = 16;
    static constexpr qreal barWidth = 2;
    static constexpr qreal barSpacing = 1.5;
    /// Each bar's shift of phase, left to right.
    static constexpr std::array<double, 4> phaseOffsets{0, 1.7, 3.4, 5.1};
    /// The shortest wait between two frames: at most 12 a second.
    static constexpr std::chrono::milliseconds minimumFrameInterval{84};

    explicit CompactMediaPlaybackIndicator(QWidget* parent = nullptr);
    CompactMediaPlaybackIndicator(bool isPlaying, bool animates, QWidget* parent = nullptr);

    /// The height of a bar with `phaseOffset` at `phase`: between 4 and 12
    /// points, one cycle every 2π/6 seconds.
    static qreal barHeight(double phase, double phaseOffset);
    /// The system clock as the bars count it.
    static double secondsSinceReferenceDate();

    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    bool animates() const { return m_animates; }
    void setAnimates(bool animates);
    void setClock(Clock clock);

    /// Whether the bars move: playing, with motion allowed.
    bool isMoving() const { return m_isPlaying && m_animates; }
    /// The phase a paint now would draw: the clock while moving, else 0.
    double phase() const;
    /// The four heights a paint now would draw.
    std::array<qreal, 4> barHeights() const;
    QColor barColor() const;
    /// Whether a frame is scheduled.
    bool isTicking() const;

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();
    void requestFrame();

    bool m_isPlaying = false;
    bool m_animates = false;
    Clock m_clock;
};

}  // namespace lirva
