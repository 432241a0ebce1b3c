/*
 * Draws one sidebar row by hand and runs its stored action on a click. The click leaves the
 * checked state alone, because `nextCheckState` is empty: the owner marks the row through
 * `setSelected`, and the next paint picks its fill and symbol colour from that. The badge is kept
 * as a number and turned into text in one place, which feeds the painting and the accessibility
 * value alike.
 */
#include "Window/Views/SidebarItem.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace lirva {
namespace {

constexpr int rowHeight = 34;
constexpr int horizontalPadding = 10;
constexpr int symbolWidth = 17;
constexpr int spacing = 9;

QFont badgeFont()
{
    return WindowStyle::font(TextStyle::caption2, QFont::DemiBold);
}

}  // namespace

SidebarItem::SidebarItem(const QString& title, const QString& systemImage, const QString& identifier,
                         std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
    , m_action(std::move(action))
{
    setText(title);
    setObjectName(identifier);
    setAccessibleName(title);
    setProperty("symbolName", systemImage);
    // `setChecked` does nothing on a button that is not checkable, so `setSelected` depends on
    // this.
    setCheckable(true);
    // A row opens its page: a tab of the window, selected while its page shows.
    AccessibleControl::describe(this, QAccessible::PageTab);
    WindowStyle::makeTabStop(this);
    setCursor(Qt::PointingHandCursor);
    // Has the row repainted as the pointer enters and leaves, which the hover fill needs.
    setAttribute(Qt::WA_Hover);
    setFont(WindowStyle::font(TextStyle::body, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty `std::function` would throw, so a row without an action ignores the
        // click.
        if (m_action) {
            m_action();
        }
    });
}

void SidebarItem::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

void SidebarItem::setBadge(std::optional<qint64> badge)
{
    if (m_badge == badge) {
        return;
    }
    m_badge = badge;
    // Follows the text drawn, so a count of 0 or none leaves the value empty.
    setProperty("accessibilityValue", badgeText());
    update();
}

QString SidebarItem::badgeText() const
{
    if (!m_badge || *m_badge < 1) {
        return QString();
    }
    return QString::asprintf("%lld", static_cast<long long>(*m_badge));
}

QSize SidebarItem::sizeHint() const
{
    const int titleWidth = fontMetrics().horizontalAdvance(text());
    // The last 32 are added with or without a badge, so a changing count never changes the hint: a
    // title 60 wide gives 20 + 17 + 9 + 60 + 32 = 138.
    return QSize(2 * horizontalPadding + symbolWidth + spacing + titleWidth + 4 + 28, rowHeight);
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // A row given more height than it asks for stays centred: at a height of 40 the frame starts
    // at 3.
    const QRectF frame(0, (height() - rowHeight) / 2.0, width(), rowHeight);

    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    if (isSelected()) {
        painter.fillPath(shape, ColorPalette::windowSelection(colors));
    } else if (underMouse()) {
        painter.fillPath(shape, ColorPalette::primary(colors, 0.045));
    }
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintFocusRing(painter, frame.adjusted(1, 1, -1, -1), 7, ColorPalette::appearance(colors));
    }

    const QColor symbolColor = isSelected() ? ColorPalette::windowAccent(ColorPalette::appearance(colors))
                                            : WindowStyle::color(colors, TextRole::secondary);
    qreal x = horizontalPadding;
    SymbolImage::paint(painter, QRectF(x, frame.center().y() - 8.5, symbolWidth, 17), m_systemImage, symbolColor);
    x += symbolWidth + spacing;

    const QString badge = badgeText();
    qreal badgeWidth = 0;
    if (!badge.isEmpty()) {
        const QFontMetricsF metrics(badgeFont());
        // Never narrower than it is tall, so a short number sits in a circle: with a text height
        // of 14, a digit 5 wide gets 18 rather than 17.
        badgeWidth = std::max(metrics.horizontalAdvance(badge) + 12, metrics.height() + 4);
        const qreal badgeHeight = metrics.height() + 4;
        const QRectF capsule(width() - horizontalPadding - badgeWidth, frame.center().y() - badgeHeight / 2,
                             badgeWidth, badgeHeight);
        QPainterPath pill;
        pill.addRoundedRect(capsule, badgeHeight / 2, badgeHeight / 2);
        painter.fillPath(pill, WindowStyle::color(colors, TextRole::quaternary));
        painter.setPen(WindowStyle::color(colors, TextRole::secondary));
        painter.setFont(badgeFont());
        painter.drawText(capsule, Qt::AlignCenter, badge);
    }

    painter.setFont(font());
    painter.setPen(WindowStyle::color(colors, TextRole::primary));
    // In a row 200 wide the title starts at 36 and has 154 left; a badge 20 wide takes 24 of that,
    // and a longer title is elided.
    const qreal available = width() - x - horizontalPadding - (badgeWidth > 0 ? badgeWidth + 4 : 0);
    const QString title = fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(available));
    painter.drawText(QRectF(x, frame.top(), available, frame.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

}  // namespace lirva
