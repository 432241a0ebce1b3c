#pragma once

#include "Window/Views/ColorPalette.hpp"

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractScrollArea;
class QPainter;
class QRectF;
class QDialog;
class QLabel;
class QLayout;
class QLineEdit;
class QWidget;

namespace lirva {

/// The text styles of the window, from the largest to the smallest.
enum class TextStyle { countdown, title2, title3, headline, body, callout, caption, caption2 };

/// How strongly a text or symbol stands out against the window.
enum class TextRole { primary, secondary, tertiary, quaternary, accent, destructive };

/// The window's typography, text colours and the look of its standard
/// widgets (text fields, scroll areas), shared by every page.
namespace WindowStyle {

/// How much of a disabled control shows: its fill, outline, text and symbol
/// alike.
inline constexpr qreal disabledOpacity = 0.45;

/// Makes the window's type the application's font, so that dialogs, menus
/// and tooltips use it as the window does. Call once, after the QApplication
/// exists.
void installApplicationFont();

/// The font of a text style, with its usual weight unless one is given.
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);

/// The colour of a text role on `palette`.
QColor color(const QPalette& palette, TextRole role);

/// The palette of `widget` in its enabled colours, whatever its state: a
/// control that paints itself fades them by `disabledOpacity` when disabled,
/// once.
QPalette enabledColors(const QWidget* widget);

/// The window's palette in the given appearance.
QPalette windowPalette(ColorPalette::Appearance appearance);

/// Gives a label its style and role; the role follows later palette changes
/// through `refresh`.
void apply(QLabel* label, TextStyle style, TextRole role = TextRole::primary);
void apply(QLabel* label, TextStyle style, QFont::Weight weight, TextRole role = TextRole::primary);
void setRole(QWidget* widget, TextRole role);
/// Draws the text of a widget with a role at `opacity` of its role's colour
/// (1 for the full colour), through later palette changes too. Cheaper than
/// an opacity effect, which renders the widget apart on every paint.
void setTextOpacity(QWidget* widget, qreal opacity);

/// The rounded text field of the window. Both kinds of field read to
/// assistive technology as the window's fields do (AccessibleControl).
void styleTextField(QLineEdit* field);
/// A bare field inside a control that draws its own outline (the custom
/// minutes box): no frame or fill, the window's text colours, faded when
/// disabled.
void styleInlineField(QLineEdit* field);
/// A dialog or sheet of the window: Lirva's name in its title bar, the
/// palette of `owner`'s window, no minimise or maximise button, and clicks
/// that give its controls the keyboard (`letClicksGiveKeyboard`).
void styleDialog(QDialog* dialog, const QWidget* owner);
/// A borderless scroll area with a thin scroll bar over a clear background.
/// Whenever the keyboard moves to another control in it, by Tab, a shortcut
/// or assistive technology, the area scrolls that control into view. A
/// control that only gets the keyboard back (its window was activated again,
/// a dialog or popup closed) and a control that was clicked leave the area
/// where it is. A move made while the window is inactive is followed when it
/// is made, not again when the window comes back; a new request of assistive
/// technology for the control that holds the keyboard brings it in again
/// (for the controls served by AccessibleControl). A scroll the area's page
/// makes itself while the control is being followed stands.
void styleScrollArea(QAbstractScrollArea* area);
/// Scrolls `area` so that `widget`, shown in its viewport, lies inside the
/// viewport with a few pixels to spare, with its whole row, the shown texts
/// that explain it (`setScrollCaptions`) and the heading of its group
/// (`setScrollGroup`) as far as the viewport's height allows: all of them,
/// else the row with the texts, the row with the heading, the row, the
/// heading, the control alone. One taller than the viewport shows its top.
/// The texts keep the same few pixels to the viewport's edge as the control;
/// where the control, its row and its texts end their group's card, the
/// rest of the card comes in below them, room allowing. Nothing moves while
/// `widget`, its row and its texts show whole.
void scrollIntoView(QAbstractScrollArea* area, const QWidget* widget);
/// Marks `group` as a titled group of a scrolling page: a control in it is
/// scrolled into view with the whole item of `rows` that holds it and with
/// `heading`, as far as the viewport's height allows.
void setScrollGroup(QWidget* group, QWidget* heading, QLayout* rows);
/// Names the texts that explain `control` outside its own row (a status or
/// caption in a row of its own): while they show, they come into view with
/// the control, as far as the viewport's height allows.
void setScrollCaptions(QWidget* control, const QList<QWidget*>& captions);

/// The first control under `root` that Tab reaches, has a name, takes no
/// typing and discards nothing at one key press; none when it has no such
/// control.
QWidget* firstNamedControl(const QWidget* root);

/// The widgets under `root` that Tab can reach, in the order they were made.
QList<QWidget*> tabStops(const QWidget* root);
/// Makes Tab visit `widgets` in the order given (each right after the one
/// before it), wherever they stood in the focus chain.
void chainTabOrder(const QList<QWidget*>& widgets);
/// Makes Tab visit `widgets` in the order given right after `anchor`, which
/// need not be a Tab stop itself (a list's container).
void chainTabOrderAfter(QWidget* anchor, const QList<QWidget*>& widgets);
/// Marks a control that the keyboard should not land on when a page is
/// opened from the keyboard, because one key press on it discards something
/// (a field's clear button). Tab still reaches it.
void setKeepsKeyboardLandingOff(QWidget* control);
bool keepsKeyboardLandingOff(const QWidget* control);

/// Makes `control` a Tab stop. Where it shows under a root marked by
/// `letClicksGiveKeyboard` (the main window's content, the window's
/// dialogs), a click gives it the keyboard too, as controls do on the Linux
/// desktops, so that Tab goes on from the control clicked; elsewhere (the
/// panel, whose keyboard stays in the field being typed in) a click leaves
/// the keyboard where it is. Whatever takes the keyboard from a click draws
/// no focus ring (its window forgets that a key moved the keyboard before)
/// and scrolls no page.
void makeTabStop(QWidget* control);
/// Marks `root`: the Tab stops of `makeTabStop` under it take the keyboard
/// from a click.
void letClicksGiveKeyboard(QWidget* root);

/// True while `widget` has the focus and the keyboard moved it there: only
/// then is a focus ring drawn.
bool showsFocusRing(const QWidget* widget);
/// The focus ring: a 2 px line of the window's accent (of `appearance`),
/// opaque so that it stands out at least 3:1 from the window and its
/// fields, along `frame`, with corners of `radius`. The painter is left as
/// it was.
void paintFocusRing(QPainter& painter, const QRectF& frame, qreal radius, ColorPalette::Appearance appearance);
/// The same in the panel, which is always dark and has its own accent.
void paintPanelFocusRing(QPainter& painter, const QRectF& frame, qreal radius);
/// The focus ring of a control filled with the accent, where a ring of the
/// accent would not show: a 2 px line of `color` (the control's title colour)
/// just inside the fill whose outline is `frame`.
void paintFocusRingOnFill(QPainter& painter, const QRectF& frame, qreal radius, const QColor& color);

/// Puts roles and field looks right again after the palette of `root` changed.
void refresh(QWidget* root);

}  // namespace WindowStyle

}  // namespace lirva
