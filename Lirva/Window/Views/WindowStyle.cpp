#include "Window/Views/WindowStyle.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/KeyboardFollower.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace lirva::WindowStyle {
namespace {

const char* roleProperty = "lirvaTextRole";
const char* textOpacityProperty = "lirvaTextOpacity";
const char* fieldProperty = "lirvaTextField";
const char* inlineFieldProperty = "lirvaInlineField";
const char* scrollProperty = "lirvaScrollArea";
const char* landingOffProperty = "lirvaKeyboardLandingOff";
const char* scrollHeadingProperty = "lirvaScrollHeading";
const char* scrollRowsProperty = "lirvaScrollRows";
const char* scrollCaptionsProperty = "lirvaScrollCaptions";
const char* tabStopProperty = "lirvaTabStop";
const char* clicksGiveKeyboardProperty = "lirvaClicksGiveKeyboard";
/// Room kept between a control scrolled into view and the viewport's edge,
/// where its focus ring shows.
constexpr int revealMargin = 6;

QStringList sansFamilies()
{
    return {QStringLiteral("Inter"), QStringLiteral("Cantarell"), QStringLiteral("Noto Sans"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
}

struct StyleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle style)
{
    switch (style) {
    case TextStyle::countdown:
        return {54, QFont::Medium};
    case TextStyle::title2:
        return {22, QFont::DemiBold};
    case TextStyle::title3:
        return {17, QFont::Normal};
    case TextStyle::headline:
        return {14, QFont::DemiBold};
    case TextStyle::body:
        return {14, QFont::Normal};
    case TextStyle::callout:
        return {13, QFont::Normal};
    case TextStyle::caption:
        return {12, QFont::Normal};
    case TextStyle::caption2:
        return {11, QFont::Normal};
    }
    return {14, QFont::Normal};
}

QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

void applyRoleColor(QWidget* widget, TextRole role)
{
    QPalette palette = widget->palette();
    // Resolve against the inherited colours, not a role set earlier.
    const QPalette inherited = widget->parentWidget() ? widget->parentWidget()->palette() : palette;
    QColor color = WindowStyle::color(inherited, role);
    if (const QVariant opacity = widget->property(textOpacityProperty); opacity.isValid()) {
        color.setAlphaF(static_cast<float>(color.alphaF() * opacity.toReal()));
    }
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * WindowStyle::disabledOpacity);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    widget->setPalette(palette);
}

/// The enabled text and placeholder colours of a field. They go through the
/// palette, not the style sheet: a style sheet's text colour would also make
/// the placeholder that colour at half its opacity, too faint to read.
void applyFieldTextColors(QLineEdit* field, const QPalette& inherited)
{
    QPalette colors = field->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::Text, ColorPalette::primary(inherited));
        colors.setColor(group, QPalette::PlaceholderText, WindowStyle::color(inherited, TextRole::secondary));
    }
    field->setPalette(colors);
}

void applyFieldStyle(QLineEdit* field)
{
    const QPalette palette = field->parentWidget() ? field->parentWidget()->palette() : field->palette();
    applyFieldTextColors(field, palette);
    const auto appearance = ColorPalette::appearance(palette);
    const QColor accent = ColorPalette::windowAccent(appearance);
    QColor ring = accent;
    ring.setAlphaF(0.75f);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                       " padding: 6px 10px; selection-background-color: %3; }"
                       "QLineEdit:focus { border: 1px solid %4; }"
                       "QLineEdit:disabled { color: %5; background: %6; border: 1px solid %7; }")
            .arg(rgba(palette.color(QPalette::Base)), rgba(ColorPalette::primary(palette, 0.16)),
                 rgba(QColor(accent.red(), accent.green(), accent.blue(), 90)), rgba(ring),
                 rgba(ColorPalette::primary(palette, WindowStyle::disabledOpacity)),
                 rgba(ColorPalette::primary(palette, 0.03)),
                 rgba(ColorPalette::primary(palette, 0.16 * WindowStyle::disabledOpacity))));
}

void applyInlineFieldStyle(QLineEdit* field)
{
    // A style sheet's colours win over the palette's: the enabled ones are
    // set on the palette, the disabled one is spelled out here.
    const QPalette palette = field->parentWidget() ? field->parentWidget()->palette() : field->palette();
    applyFieldTextColors(field, palette);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"
                                        "QLineEdit:disabled { color: %1; }")
                             .arg(rgba(ColorPalette::primary(palette, WindowStyle::disabledOpacity))));
}

bool itemHolds(QLayoutItem* item, const QWidget* widget)
{
    if (const QWidget* itemWidget = item->widget()) {
        return itemWidget == widget || itemWidget->isAncestorOf(widget);
    }
    if (QLayout* layout = item->layout()) {
        for (int index = 0; index < layout->count(); ++index) {
            if (itemHolds(layout->itemAt(index), widget)) {
                return true;
            }
        }
    }
    return false;
}

/// The item of `rows` that holds `widget`: its own item, or that of the
/// widget or inner layout it lies in.
const QLayoutItem* itemHolding(const QLayout* rows, const QWidget* widget)
{
    for (int index = 0; index < rows->count(); ++index) {
        if (itemHolds(rows->itemAt(index), widget)) {
            return rows->itemAt(index);
        }
    }
    return nullptr;
}

bool clicksGiveKeyboard(const QWidget* control)
{
    for (const QWidget* widget = control; widget; widget = widget->parentWidget()) {
        if (widget->property(clicksGiveKeyboardProperty).toBool()) {
            return true;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

/// Clicks and the keyboard. A Tab stop of `makeTabStop` takes the keyboard
/// from a click or not by where it shows, each time it shows: the same kind
/// of control serves the window and the panel. And Qt keeps a window's note
/// that a key moved its keyboard (set by Tab and shortcuts) through clicks:
/// a focus taken by a click clears it, so no ring shows until a key moves
/// the keyboard again.
class ClickFocusWatch : public QObject {
public:
    static void install()
    {
        static QPointer<ClickFocusWatch> watch;
        if (!watch) {
            watch = new ClickFocusWatch(qApp);
            qApp->installEventFilter(watch);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        } else if (event->type() == QEvent::Show && widget->property(tabStopProperty).toBool()) {
            // Only while its owner keeps it a Tab stop.
            const int policy = widget->focusPolicy();
            if (policy & Qt::TabFocus) {
                widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(
                    clicksGiveKeyboard(widget) ? policy | Qt::ClickFocus : policy & ~Qt::ClickFocus));
            }
        }
        return false;
    }

private:
    using QObject::QObject;
};

void applyScrollStyle(QAbstractScrollArea* area)
{
    // Only the scroll bars carry a style sheet: one on the area would cut it
    // off from the window's palette.
    const QPalette palette = area->palette();
    const QString sheet =
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }"
                       "QScrollBar::handle:vertical:hover { background: %2; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(rgba(ColorPalette::primary(palette, 0.22)), rgba(ColorPalette::primary(palette, 0.38)));
    area->verticalScrollBar()->setStyleSheet(sheet);
}

}  // namespace

void installApplicationFont()
{
    QApplication::setFont(font(TextStyle::body));
    QApplication::setFont(font(TextStyle::caption), "QTipLabel");
}

QFont font(TextStyle style)
{
    return font(style, metrics(style).weight);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    QFont result;
    result.setFamilies(sansFamilies());
    result.setPixelSize(metrics(style).pixelSize);
    result.setWeight(weight);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

QColor color(const QPalette& palette, TextRole role)
{
    switch (role) {
    case TextRole::primary:
        return ColorPalette::primary(palette);
    case TextRole::secondary:
        // Captions in this role stay at 4.5:1 or more on the window, its
        // cards, a hovered row and a badge's tint of this colour, in both
        // appearances.
        return ColorPalette::primary(palette, ColorPalette::appearance(palette) == ColorPalette::Appearance::light
                                                  ? 0.72
                                                  : 0.66);
    case TextRole::tertiary:
        return ColorPalette::primary(palette, 0.40);
    case TextRole::quaternary:
        return ColorPalette::primary(palette, 0.12);
    case TextRole::accent:
        return ColorPalette::accentText(ColorPalette::appearance(palette));
    case TextRole::destructive:
        return ColorPalette::redText(ColorPalette::appearance(palette));
    }
    return ColorPalette::primary(palette);
}

QPalette enabledColors(const QWidget* widget)
{
    QPalette colors = widget->palette();
    colors.setCurrentColorGroup(widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    return colors;
}

QPalette windowPalette(ColorPalette::Appearance appearance)
{
    QPalette palette;
    const bool dark = appearance == ColorPalette::Appearance::dark;
    const QColor window = dark ? QColor(30, 30, 32) : QColor(250, 250, 251);
    const QColor base = dark ? QColor(44, 44, 47) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(236, 236, 240) : QColor(28, 28, 31);
    const QColor accent = ColorPalette::windowAccent(appearance);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, base);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, dark ? QColor(10, 10, 12) : QColor(255, 255, 255));
        // A placeholder is text to read too: it has the secondary colour.
        palette.setColor(group, QPalette::PlaceholderText, color(palette, TextRole::secondary));
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Light, dark ? QColor(70, 70, 74) : QColor(255, 255, 255));
        palette.setColor(group, QPalette::Mid, dark ? QColor(60, 60, 64) : QColor(210, 210, 214));
        palette.setColor(group, QPalette::Dark, dark ? QColor(20, 20, 22) : QColor(180, 180, 184));
    }
    QColor disabledText = text;
    disabledText.setAlphaF(static_cast<float>(WindowStyle::disabledOpacity));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                     ColorPalette::primary(palette, 0.38 * WindowStyle::disabledOpacity));
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Button, base);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

void apply(QLabel* label, TextStyle style, TextRole role)
{
    apply(label, style, metrics(style).weight, role);
}

void apply(QLabel* label, TextStyle style, QFont::Weight weight, TextRole role)
{
    label->setFont(font(style, weight));
    setRole(label, role);
}

void setRole(QWidget* widget, TextRole role)
{
    widget->setProperty(roleProperty, static_cast<int>(role));
    applyRoleColor(widget, role);
}

void setTextOpacity(QWidget* widget, qreal opacity)
{
    widget->setProperty(textOpacityProperty, opacity < 1 ? QVariant(opacity) : QVariant());
    const QVariant role = widget->property(roleProperty);
    applyRoleColor(widget, role.isValid() ? static_cast<TextRole>(role.toInt()) : TextRole::primary);
    if (!role.isValid()) {
        widget->setProperty(roleProperty, static_cast<int>(TextRole::primary));
    }
}

void styleTextField(QLineEdit* field)
{
    AccessibleControl::describe(field, QAccessible::EditableText);
    field->setProperty(fieldProperty, true);
    field->setFont(font(TextStyle::body));
    field->setMinimumHeight(34);
    applyFieldStyle(field);
}

void styleInlineField(QLineEdit* field)
{
    AccessibleControl::describe(field, QAccessible::EditableText);
    field->setProperty(inlineFieldProperty, true);
    field->setFrame(false);
    applyInlineFieldStyle(field);
}

void styleDialog(QDialog* dialog, const QWidget* owner)
{
    dialog->setWindowTitle(QStringLiteral("Lirva"));
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (owner) {
        dialog->setPalette(owner->window()->palette());
    }
    letClicksGiveKeyboard(dialog);
}

void styleScrollArea(QAbstractScrollArea* area)
{
    area->setProperty(scrollProperty, true);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    applyScrollStyle(area);
    // Tab from inside the area scrolls by Qt's own rule; Tab from outside,
    // Shift+Tab, shortcuts and assistive technology do not: the follower
    // does it for them.
    new KeyboardFollower(area);
}

void scrollIntoView(QAbstractScrollArea* area, const QWidget* widget)
{
    QWidget* viewport = area->viewport();
    const QRect shown = viewport->rect();
    const auto inViewport = [viewport](const QWidget* part) {
        return QRect(part->mapTo(viewport, QPoint(0, 0)), part->size());
    };
    const QRect own = inViewport(widget);
    const QRect control = own.adjusted(-revealMargin, -revealMargin, revealMargin, revealMargin);
    // What should show with the control: its row and its group's heading.
    const QLayout* rows = nullptr;
    QRect row;
    QRect heading;
    for (const QWidget* ancestor = widget->parentWidget(); ancestor && ancestor != viewport;
         ancestor = ancestor->parentWidget()) {
        rows = qobject_cast<const QLayout*>(ancestor->property(scrollRowsProperty).value<QObject*>());
        if (!rows) {
            continue;
        }
        if (const QLayoutItem* item = itemHolding(rows, widget); item && rows->parentWidget()) {
            row = QRect(rows->parentWidget()->mapTo(viewport, item->geometry().topLeft()), item->geometry().size());
        }
        if (const auto* title = qobject_cast<const QWidget*>(ancestor->property(scrollHeadingProperty).value<QObject*>());
            title && title->isVisible()) {
            heading = inViewport(title);
        }
        break;
    }
    // The texts that explain the control, where they show.
    QRect captions;
    for (const QVariant& entry : widget->property(scrollCaptionsProperty).toList()) {
        const auto* caption = qobject_cast<const QWidget*>(entry.value<QPointer<QObject>>().data());
        if (caption && caption->isVisible() && viewport->isAncestorOf(caption)) {
            captions |= inViewport(caption);
        }
    }
    const QRect explained = captions.isNull() ? QRect() : control.united(row).united(captions);
    // Nothing moves while the control shows whole with its row and its
    // texts, or with as much of them as shows where they are taller than
    // the viewport: a heading out of view is no reason to move a page the
    // reader placed.
    const auto showsWhole = [&shown](const QRect& part) {
        return part.isNull() || shown.contains(part) || part.height() > shown.height();
    };
    if (shown.contains(control) && showsWhole(row) && showsWhole(explained)) {
        return;
    }
    // Brought in, the texts keep the room the control keeps to the
    // viewport's edge.
    const QRect explanation = captions.isNull() ? QRect() : captions.adjusted(0, -revealMargin, 0, revealMargin);
    QRect place = control;
    for (const QRect& candidate :
         {control.united(row).united(explanation).united(heading), control.united(row).united(explanation),
          control.united(row).united(heading), control.united(row), control.united(heading)}) {
        if (candidate.height() <= shown.height()) {
            place = candidate;
            break;
        }
    }
    // Where the control, its row and its texts end their group's card, the
    // rest of the card below them comes in too, room allowing.
    if (rows && rows->parentWidget()) {
        const QWidget* card = rows->parentWidget();
        const int last = own.united(row).united(captions).bottom();
        bool endsCard = true;
        for (int index = 0; index < rows->count(); ++index) {
            const QLayoutItem* item = rows->itemAt(index);
            endsCard = endsCard && (item->isEmpty() || card->mapTo(viewport, item->geometry().topLeft()).y() <= last);
        }
        const QRect cardRect = inViewport(card);
        const QRect cardEnd(cardRect.left(), last + 1, cardRect.width(), cardRect.bottom() - last);
        if (endsCard && cardEnd.height() > 0 && place.united(cardEnd).height() <= shown.height()) {
            place |= cardEnd;
        }
    }
    // How far the content moves along one axis: the near edge in first, and
    // the far one as well when it fits.
    const auto distance = [](int nearEdge, int farEdge, int shownNear, int shownFar) {
        if (nearEdge < shownNear) {
            return nearEdge - shownNear;
        }
        if (farEdge > shownFar) {
            return std::min(farEdge - shownFar, nearEdge - shownNear);
        }
        return 0;
    };
    if (const int dy = distance(place.top(), place.bottom(), shown.top(), shown.bottom())) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + dy);
    }
    if (const int dx = distance(control.left(), control.right(), shown.left(), shown.right())) {
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + dx);
    }
}

void setScrollGroup(QWidget* group, QWidget* heading, QLayout* rows)
{
    group->setProperty(scrollHeadingProperty, QVariant::fromValue<QObject*>(heading));
    group->setProperty(scrollRowsProperty, QVariant::fromValue<QObject*>(rows));
}

void setScrollCaptions(QWidget* control, const QList<QWidget*>& captions)
{
    QVariantList entries;
    for (QWidget* caption : captions) {
        entries << QVariant::fromValue(QPointer<QObject>(caption));
    }
    control->setProperty(scrollCaptionsProperty, entries);
}

QWidget* firstNamedControl(const QWidget* root)
{
    if (!root) {
        return nullptr;
    }
    // In Tab order: the focus chain from the root on.
    for (QWidget* widget = root->nextInFocusChain(); widget && widget != root; widget = widget->nextInFocusChain()) {
        if (!root->isAncestorOf(widget) || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible()
            || !widget->isEnabled() || widget->focusProxy() || widget->testAttribute(Qt::WA_InputMethodEnabled)
            || keepsKeyboardLandingOff(widget)) {
            continue;
        }
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        if (element && !element->text(QAccessible::Name).trimmed().isEmpty()) {
            return widget;
        }
    }
    return nullptr;
}

QList<QWidget*> tabStops(const QWidget* root)
{
    QList<QWidget*> stops;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            stops << widget;
        }
    }
    return stops;
}

void chainTabOrder(const QList<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (!widget) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

void chainTabOrderAfter(QWidget* anchor, const QList<QWidget*>& widgets)
{
    if (widgets.isEmpty()) {
        return;
    }
    // Qt orders only widgets that take the focus: the anchor does, for as
    // long as it takes.
    const Qt::FocusPolicy policy = anchor->focusPolicy();
    if (policy == Qt::NoFocus) {
        anchor->setFocusPolicy(Qt::TabFocus);
    }
    chainTabOrder(QList<QWidget*>{anchor} + widgets);
    if (policy == Qt::NoFocus) {
        anchor->setFocusPolicy(Qt::NoFocus);
    }
}

void setKeepsKeyboardLandingOff(QWidget* control)
{
    control->setProperty(landingOffProperty, true);
}

bool keepsKeyboardLandingOff(const QWidget* control)
{
    return control->property(landingOffProperty).toBool();
}

void makeTabStop(QWidget* control)
{
    control->setFocusPolicy(Qt::TabFocus);
    control->setProperty(tabStopProperty, true);
    ClickFocusWatch::install();
}

void letClicksGiveKeyboard(QWidget* root)
{
    root->setProperty(clicksGiveKeyboardProperty, true);
    ClickFocusWatch::install();
}

bool showsFocusRing(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

namespace {

void paintRing(QPainter& painter, const QRectF& frame, qreal radius, QColor color, qreal alpha)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    color.setAlphaF(static_cast<float>(alpha));
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, radius, radius);
    painter.restore();
}

}  // namespace

void paintFocusRing(QPainter& painter, const QRectF& frame, qreal radius, ColorPalette::Appearance appearance)
{
    paintRing(painter, frame, radius, ColorPalette::windowAccent(appearance), 1.0);
}

void paintPanelFocusRing(QPainter& painter, const QRectF& frame, qreal radius)
{
    paintRing(painter, frame, radius, ColorPalette::accent(), 0.8);
}

void paintFocusRingOnFill(QPainter& painter, const QRectF& frame, qreal radius, const QColor& color)
{
    // Inset by a little more than the pen's half, so the fill shows on both
    // sides of the line.
    constexpr qreal inset = 2.5;
    paintRing(painter, frame.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset), color, 0.9);
}

void refresh(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        const QVariant role = widget->property(roleProperty);
        if (role.isValid()) {
            applyRoleColor(widget, static_cast<TextRole>(role.toInt()));
        }
        if (widget->property(fieldProperty).toBool()) {
            applyFieldStyle(static_cast<QLineEdit*>(widget));
        }
        if (widget->property(inlineFieldProperty).toBool()) {
            applyInlineFieldStyle(static_cast<QLineEdit*>(widget));
        }
        if (widget->property(scrollProperty).toBool()) {
            applyScrollStyle(static_cast<QAbstractScrollArea*>(widget));
        }
    }
}

}  // namespace lirva::WindowStyle
