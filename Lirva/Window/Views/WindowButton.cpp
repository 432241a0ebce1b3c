/*
 * Draws a push button from its kind, size, text role and symbol, replacing the style's own
 * painting. sizeHint() and paintEvent() work out the symbol's side and spacing by the same rule,
 * so a change to one must be made in the other. Painting goes from background to focus ring to
 * symbol and title, and the opacity set on the way carries over to everything drawn later. Hover
 * is tracked by the enter and leave events, whereas pressed and enabled are read from the button
 * at each paint.
 */
#include "Window/Views/WindowButton.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace lirva {
namespace {

constexpr int symbolSpacing = 6;

/// A disabled prominent button loses its accent fill and is drawn bordered,
/// faded like every other disabled control.
WindowButton::Kind disabledLook(WindowButton::Kind kind)
{
    return kind == WindowButton::Kind::prominent ? WindowButton::Kind::bordered : kind;
}

}  // namespace

WindowButton::WindowButton(const QString& title, Kind kind, QWidget* parent)
    : QPushButton(title, parent)
    , m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    WindowStyle::makeTabStop(this);
    // Served as the window's other controls are, so that a request of
    // assistive technology reaches the page it is on (KeyboardFollower).
    AccessibleControl::describe(this, QAccessible::Button);
    // The weight is chosen here from the initial kind; setKind() leaves the font alone.
    setFont(WindowStyle::font(TextStyle::body, kind == Kind::prominent ? QFont::DemiBold : QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void WindowButton::setKind(Kind kind)
{
    m_kind = kind;
    update();
}

void WindowButton::setControlSize(ControlSize size)
{
    m_size = size;
    // Large returns the font to the body style, keeping only its weight, so a different text style
    // has to be set after this call.
    if (size == ControlSize::large) {
        setFont(WindowStyle::font(TextStyle::body, font().weight()));
    }
    updateGeometry();
    update();
}

void WindowButton::setTextStyle(TextStyle style, QFont::Weight weight)
{
    setFont(WindowStyle::font(style, weight));
    updateGeometry();
}

// Takes the style's default weight, replacing the one chosen for the kind in the constructor.
void WindowButton::setTextStyle(TextStyle style)
{
    setFont(WindowStyle::font(style));
    updateGeometry();
}

void WindowButton::setTextRole(TextRole role)
{
    m_textRole = role;
    update();
}

void WindowButton::setSymbol(const QString& symbolName)
{
    m_symbol = symbolName;
    setProperty("symbolName", symbolName);
    updateGeometry();
    update();
}

int WindowButton::controlHeight() const
{
    // A plain button has no field to fill, so its height follows the font and the control size is
    // ignored.
    if (m_kind == Kind::plain) {
        return fontMetrics().height() + 4;
    }
    switch (m_size) {
    case ControlSize::small:
        return 24;
    case ControlSize::regular:
        return 30;
    case ControlSize::large:
        return 38;
    }
    return 30;
}

int WindowButton::horizontalPadding() const
{
    if (m_kind == Kind::plain) {
        return 2;
    }
    return m_size == ControlSize::large ? 18 : 12;
}

void WindowButton::setReservedTitles(const QStringList& titles)
{
    m_reservedTitles = titles;
    updateGeometry();
}

QSize WindowButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    // The current title is measured along with the reserved ones, so the button still fits a title
    // that was never reserved, and an empty list works too.
    for (const QString& title : QStringList{text()} + m_reservedTitles) {
        int titleWidth = metrics.horizontalAdvance(title);
        if (!m_symbol.isEmpty()) {
            // With a font height of 17 the symbol takes 15, plus 6 of spacing before a title. A
            // title 60 wide then needs 81, or 105 with the regular padding of 12 on both sides. A
            // symbol alone gets no spacing.
            titleWidth += metrics.height() - 2 + (title.isEmpty() ? 0 : symbolSpacing);
        }
        width = std::max(width, titleWidth);
    }
    return QSize(width + 2 * horizontalPadding(), controlHeight());
}

QSize WindowButton::minimumSizeHint() const
{
    return sizeHint();
}

QColor WindowButton::foreground() const
{
    // Enabled colours are used even when disabled, because paintEvent() fades the whole button
    // through its opacity.
    const QPalette colors = WindowStyle::enabledColors(this);
    const auto appearance = ColorPalette::appearance(colors);
    switch (m_kind) {
    case Kind::prominent:
        if (!isEnabled()) {
            // Without its accent a disabled button reads like any other.
            return ColorPalette::primary(colors);
        }
        // Text on the accent fill is near-black in the dark appearance and white otherwise; the
        // text role plays no part for this kind.
        return appearance == ColorPalette::Appearance::dark ? QColor(8, 28, 24) : QColor(255, 255, 255);
    case Kind::bordered:
        return WindowStyle::color(colors, m_textRole);
    case Kind::plain:
        return WindowStyle::color(colors, m_textRole);
    }
    return ColorPalette::primary(colors);
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = WindowStyle::enabledColors(this);
    const auto appearance = ColorPalette::appearance(colors);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    if (!enabled) {
        painter.setOpacity(WindowStyle::disabledOpacity);
    }

    // The half-pixel inset puts the centre of the one-pixel border in the middle of a pixel row,
    // so its straight edges stay sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_size == ControlSize::large ? 9 : 7;
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);

    switch (enabled ? m_kind : disabledLook(m_kind)) {
    case Kind::prominent: {
        QColor fill = ColorPalette::windowAccent(appearance);
        // Pressed is tested before hover because a button held under the pointer is both. Dark
        // appearance brightens the fill and light darkens it, by more for a press than for hover.
        if (enabled && pressed) {
            fill = appearance == ColorPalette::Appearance::dark ? fill.lighter(115) : fill.darker(118);
        } else if (enabled && m_hovered) {
            fill = appearance == ColorPalette::Appearance::dark ? fill.lighter(106) : fill.darker(108);
        }
        painter.fillPath(shape, fill);
        break;
    }
    case Kind::bordered: {
        painter.fillPath(shape, colors.color(QPalette::Base));
        if (enabled && (pressed || m_hovered)) {
            // Painted over the base fill as a translucent layer, and before the border, so the
            // border stays on top.
            painter.fillPath(shape, ColorPalette::primary(colors, pressed ? 0.1 : 0.04));
        }
        painter.setPen(QPen(ColorPalette::primary(colors, 0.16), 1));
        painter.drawPath(shape);
        break;
    }
    case Kind::plain:
        if (enabled && pressed) {
            // There is no background to change, so a press fades what follows instead: the symbol,
            // the title and any focus ring.
            painter.setOpacity(0.6);
        }
        break;
    }

    if (WindowStyle::showsFocusRing(this)) {
        if (enabled && m_kind == Kind::prominent) {
            // A ring of the accent would vanish into the accent fill.
            WindowStyle::paintFocusRingOnFill(painter, frame, radius, foreground());
        } else {
            // Moved in by 1 with the radius reduced to match, so the ring's corners stay parallel
            // to the shape's.
            WindowStyle::paintFocusRing(painter, frame.adjusted(1, 1, -1, -1), radius - 1, appearance);
        }
    }

    QColor textColor = foreground();
    if (m_kind == Kind::plain && enabled && m_hovered && !pressed) {
        // Hover makes the text more opaque: an alpha of 0.5 becomes 0.75, capped at 1. This
        // replaces the hue with the primary colour, so accent and destructive text is darkened in
        // its own hue instead.
        textColor = ColorPalette::primary(colors, std::min(1.0, textColor.alphaF() + 0.25));
        if (m_textRole == TextRole::accent || m_textRole == TextRole::destructive) {
            textColor = foreground().darker(112);
        }
    }
    const QFontMetrics metrics = fontMetrics();
    const int symbolSide = m_symbol.isEmpty() ? 0 : metrics.height() - 2;
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + symbolSide + (symbolSide && !text().isEmpty() ? symbolSpacing : 0);
    qreal x = (width() - contentWidth) / 2.0;
    if (m_kind == Kind::plain) {
        // Plain text starts at the left padding, so a shorter title in a width reserved for a
        // longer one keeps its left edge.
        x = horizontalPadding();
    }
    if (symbolSide) {
        const QRectF symbolRect(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
        // The symbol is drawn 1 smaller on each side than the square reserved for it, which still
        // counts in full for the layout.
        SymbolImage::paint(painter, symbolRect.adjusted(1, 1, -1, -1), m_symbol, textColor);
        x += symbolSide + symbolSpacing;
    }
    painter.setPen(textColor);
    painter.setFont(font());
    // The rectangle is one wider than the measured text, since drawText() clips to it and the
    // measured advance is a whole number.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// Hover is recorded even while disabled; the painting checks the enabled state before using it.
void WindowButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

}  // namespace lirva
