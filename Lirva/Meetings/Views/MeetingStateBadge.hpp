#pragma once

#include "Meetings/MeetingState.hpp"

#include <QColor>
#include <QWidget>

namespace lirva {

/// A meeting's state as a short coloured label on a capsule of the same
/// colour: red while recording, orange while processing, the window accent
/// when ready, secondary for a transcript only, red when failed; orange
/// "Waiting", whatever the state, while the meeting waits to be saved.
class MeetingStateBadge : public QWidget {
    Q_OBJECT

public:
    explicit MeetingStateBadge(MeetingState state, QWidget* parent = nullptr);

    MeetingState state() const { return m_state; }
    void setState(MeetingState state);
    bool isWaiting() const { return m_isWaiting; }
    void setWaiting(bool waiting);

    static const QString waitingLabel;

    /// The label of `state` ("Processing" for both processing states).
    static QString label(MeetingState state);
    /// The colour of `state` on `palette` (light or dark).
    static QColor color(MeetingState state, const QPalette& palette);

    QString text() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// Shows a new label.
    void relabel(const QString& before);

    MeetingState m_state;
    bool m_isWaiting = false;
};

}  // namespace lirva
