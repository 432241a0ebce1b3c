#pragma once

#include "Window/Views/ColorPalette.hpp"

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractScrollArea;
class QLabel;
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

/// The font of a text style, with its usual weight unless one is given.
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
/// The monospaced font for digits that must not move.
QFont monospacedFont(int pixelSize, QFont::Weight weight);

/// The colour of a text role on `palette`.
QColor color(const QPalette& palette, TextRole role);

/// The window's palette in the given appearance.
QPalette windowPalette(ColorPalette::Appearance appearance);

/// Gives a label its style and role; the role follows later palette changes
/// through `refresh`.
void apply(QLabel* label, TextStyle style, TextRole role = TextRole::primary);
void apply(QLabel* label, TextStyle style, QFont::Weight weight, TextRole role = TextRole::primary);
void setRole(QWidget* widget, TextRole role);

/// The rounded text field of the window.
void styleTextField(QLineEdit* field);
/// A borderless scroll area with a thin scroll bar over a clear background.
void styleScrollArea(QAbstractScrollArea* area);

/// True while `widget` has the focus and the keyboard moved it there: only
/// then is a focus ring drawn.
bool showsFocusRing(const QWidget* widget);

/// Puts roles and field looks right again after the palette of `root` changed.
void refresh(QWidget* root);

}  // namespace WindowStyle

}  // namespace lirva
