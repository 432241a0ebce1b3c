#pragma once

// Whether a control shows that it holds the keyboard, measured on its
// drawing. Header-only: the support library links no widgets.

#include "Window/Views/ColorPalette.hpp"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace lirva::test {

/// How many pixels of `control` its keyboard focus changes clearly: it is
/// drawn with the focus it has, then without it (which it keeps). Its outer
/// two pixels are left out, where antialiasing of the outline alone may
/// differ.
inline int pixelsMarkedByFocus(QWidget* control)
{
    const QImage focused = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    control->clearFocus();
    const QImage plain = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int edge = qRound(2 * focused.devicePixelRatio());
    int marked = 0;
    for (int y = edge; y < focused.height() - edge; ++y) {
        for (int x = edge; x < focused.width() - edge; ++x) {
            const QColor a = focused.pixelColor(x, y);
            const QColor b = plain.pixelColor(x, y);
            const int change = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                         std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
            if (change > 64) {
                ++marked;
            }
        }
    }
    return marked;
}

/// How many pixels of `control` its keyboard focus draws at least `ratio`
/// apart in contrast from what the same pixel shows without the focus (the
/// non-text contrast of a focus indication). Both drawings are laid over
/// `backdrop`, the colour around the control. The focus is left cleared.
inline int pixelsContrastingByFocus(QWidget* control, qreal ratio, const QColor& backdrop)
{
    const QImage focused = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    control->clearFocus();
    const QImage plain = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int marked = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (ColorPalette::contrastRatio(ColorPalette::over(focused.pixelColor(x, y), backdrop),
                                          ColorPalette::over(plain.pixelColor(x, y), backdrop)) >= ratio) {
                ++marked;
            }
        }
    }
    return marked;
}

}  // namespace lirva::test
