#pragma once

#include "Meetings/MeetingState.hpp"

#include <QColor>
#include <QWidget>

namespace lirva {

/// A meeting's state as a short coloured label on a capsule of the same
/// colour: red while recording, orange while processing, the window accent
/// when ready, secondary for a transcript only, red when failed.
class MeetingStateBadge : public QWidget {
    Q_OBJECT

public:
    explicit MeetingStateBadge(MeetingState state, QWidget* parent = nullptr);

    MeetingState state() const { return m_state; }
    void setState(MeetingState state);

    /// The label of `state` ("Processing" for both processing states).
    static QString label(MeetingState state);
    /// The colour of `state` on `palette` (light or dark).
    static QColor color(MeetingState state, const QPalette& palette);

    QString text() const { return label(m_state); }
    QColor color() const { return color(m_state, palette()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    MeetingState m_state;
};

}  // namespace lirva
