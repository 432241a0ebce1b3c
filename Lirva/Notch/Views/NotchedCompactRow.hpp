#pragma once

#include <QPointer>
#include <QWidget>

namespace lirva {

class AppController;
class NotchCompactButton;

/// What every compact form around a camera notch is made of: a row without
/// spacing of the left wing, a clear centre of the reserved width that
/// takes no clicks and is hidden from accessibility, and the right wing.
/// Each wing is a plain button over its whole rectangle that expands the
/// notch and gives the panel the keyboard; the form fills the wings.
class NotchedCompactRow : public QWidget {
    Q_OBJECT

public:
    /// Takes the wing widths of a new layout.
    void setWingWidths(qreal leftWingWidth, qreal reservedCenterWidth, qreal rightWingWidth);

protected:
    /// `centerName` identifies the clear centre.
    NotchedCompactRow(AppController& appController, const QString& centerName, QWidget* parent);

    NotchCompactButton* leftWing() const { return m_leftWing; }
    NotchCompactButton* rightWing() const { return m_rightWing; }

private:
    NotchCompactButton* m_leftWing = nullptr;
    QWidget* m_center = nullptr;
    NotchCompactButton* m_rightWing = nullptr;
};

}  // namespace lirva
