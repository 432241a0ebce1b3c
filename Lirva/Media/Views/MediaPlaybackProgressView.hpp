#pragma once

#include "MediaSnapshot.hpp"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;

namespace lirva {

/// How far playback of a snapshot has got: a bar with the elapsed and the
/// remaining time under it ("0:50" and "-2:30"), refreshed every second from
/// the moment the view is built, moving on with the clock while the snapshot
/// plays. Empty and hidden unless the snapshot has a finite, positive
/// duration and a finite position. Identifiers are the prefix followed by
/// "Progress", "ElapsedTime" and "RemainingTime".
class MediaPlaybackProgressView : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// When the view refreshes and what time it reads; tests move both.
    struct Timeline {
        /// None reads the system clock.
        Clock now;
        std::chrono::milliseconds interval{1000};
    };

    MediaPlaybackProgressView(const MediaSnapshot& snapshot, const QString& identifierPrefix, bool isCompact,
                              QWidget* parent = nullptr);
    MediaPlaybackProgressView(const MediaSnapshot& snapshot, const QString& identifierPrefix, bool isCompact,
                              Timeline timeline, QWidget* parent = nullptr);

    const MediaSnapshot& snapshot() const { return m_snapshot; }
    void setSnapshot(const MediaSnapshot& snapshot);
    bool isCompact() const { return m_isCompact; }

    /// "%d:%02d" of whole minutes (no hour field) and seconds, of `seconds`
    /// truncated toward zero: 0:00, 0:59 for 59.9, 62:05 for 3725.
    static QString timeText(double seconds);

private:
    /// Whether the snapshot has what the view needs to show anything.
    bool hasProgress() const;
    void refresh();

    MediaSnapshot m_snapshot;
    bool m_isCompact;
    bool m_isEmpty = false;
    Clock m_now;
    QTimer m_timer;
    QProgressBar* m_bar = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remaining = nullptr;
};

}  // namespace lirva
