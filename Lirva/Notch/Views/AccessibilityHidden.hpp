#pragma once

class QWidget;

namespace lirva {

/// Keeps `widget` out of what assistive technologies read: a glyph beside a
/// text that already says the same, or a clear area that is only spacing.
/// Its accessible interface reports it invisible and nameless. Call before
/// the widget is first shown.
void hideFromAccessibility(QWidget* widget);

/// Whether `widget` was hidden from accessibility.
bool isHiddenFromAccessibility(const QWidget* widget);

}  // namespace lirva
