/*
 * Draws a switch by hand on top of a checkable button. A click sends valueRequested, and the owner
 * answers with setOn, which brings the drawn state and the accessibility value in line with the
 * setting. sizeHint and paintEvent use the same track measures and must change together.
 */
#include "Window/Views/SettingsSwitch.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lirva {

SettingsSwitch::SettingsSwitch(const QString& title, const QString& identifier, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(identifier);
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    AccessibleControl::describe(this, QAccessible::CheckBox);
    setCursor(Qt::PointingHandCursor);
    WindowStyle::makeTabStop(this);
    setFont(WindowStyle::font(TextStyle::body));
    // With its title, it takes its row's width: the title at the leading
    // edge and the knob at the trailing edge, on every row alike.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("accessibilityValue", QStringLiteral("0"));
    connect(this, &QAbstractButton::clicked, this, [this] { emit valueRequested(!isChecked()); });
}

// The accessibility value is changed only here, together with the checked state; an unchanged
// value causes no repaint.
void SettingsSwitch::setOn(bool on)
{
    if (on != isChecked()) {
        setChecked(on);
        setProperty("accessibilityValue", on ? QStringLiteral("1") : QStringLiteral("0"));
        update();
    }
}

void SettingsSwitch::setTitleHidden(bool hidden)
{
    if (hidden != m_titleHidden) {
        m_titleHidden = hidden;
        // Without its title the switch needs no more than the track's width, so it stops
        // expanding; updateGeometry makes the layout ask for the new size.
        setSizePolicy(hidden ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
        updateGeometry();
        update();
    }
}

QSize SettingsSwitch::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The gap counts only when there is a title to separate from the track.
    const int textWidth = showsTitle() ? metrics.horizontalAdvance(text()) + spacing : 0;
    const int height = showsTitle() ? std::max(metrics.height(), trackHeight) : trackHeight;
    return QSize(textWidth + trackWidth + 2, height + 4);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = WindowStyle::enabledColors(this);
    const auto appearance = ColorPalette::appearance(colors);
    // The opacity applies to everything painted after it: title, track and knob fade alike.
    if (!isEnabled()) {
        painter.setOpacity(WindowStyle::disabledOpacity);
    }

    const QFontMetrics metrics = fontMetrics();
    // The knob keeps to the trailing edge, however wide the row.
    const int x = width() - trackWidth - 2;
    if (showsTitle()) {
        painter.setPen(ColorPalette::primary(colors));
        painter.setFont(font());
        // The title may not run into the track. If it needs 120 pixels and x - spacing is 90, it
        // gets 90 and is elided; in a very narrow row the width stops at 0 instead of going
        // negative.
        const int textWidth = std::min(metrics.horizontalAdvance(text()) + 1, std::max(0, x - spacing));
        painter.drawText(QRectF(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text(), Qt::ElideRight, textWidth));
    }

    const QRectF track(x + 0.5, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QPainterPath shape;
    shape.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    if (isChecked()) {
        painter.fillPath(shape, ColorPalette::windowAccent(appearance));
    } else {
        painter.fillPath(shape, ColorPalette::primary(colors, appearance == ColorPalette::Appearance::dark ? 0.22 : 0.16));
    }
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintFocusRing(painter, track.adjusted(-2, -2, 2, 2), trackHeight / 2.0 + 2, appearance);
    }
    // The knob leaves 2 pixels free on each side: in a track 20 high it would be 16 across.
    // Checked, it sits 2 pixels from the right end, otherwise 2 from the left.
    const qreal knob = trackHeight - 4;
    const qreal knobX = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
}

}  // namespace lirva
