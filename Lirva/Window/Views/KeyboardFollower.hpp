#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

namespace lirva {

/// Keeps the control that the keyboard moves to inside a scroll area in
/// view. A control that only gets the keyboard back leaves the page where
/// the reader left it: its window was activated again, or a dialog, a popup
/// or another window gave the keyboard back. A click needs no scroll: the
/// pointer is on the control. Made by WindowStyle::styleScrollArea, as a
/// child of its area.
class KeyboardFollower : public QObject {
public:
    explicit KeyboardFollower(QAbstractScrollArea* area);

private:
    void keyboardMoved(QWidget* old, QWidget* now);

    QAbstractScrollArea* m_area;
    /// The control of the area that had the keyboard last.
    QPointer<QWidget> m_lastControl;
    /// Counts the keyboard's moves into the area: a later pass wins.
    quint64 m_pass = 0;
};

}  // namespace lirva
