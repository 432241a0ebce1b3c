#pragma once

#include <QColor>
#include <QPalette>

namespace lirva {

/// The colours the notch panel and the main window draw with. The fixed
/// colours never change; `windowAccent` and the desktop colours follow the
/// light or dark appearance they are resolved for.
class ColorPalette {
public:
    enum class Appearance { light, dark };

    /// The fill of the notch panel's surface.
    static QColor surfaceBlack();
    /// The notch's accent; `focusAccent` and `mediaAccent` are this colour.
    static QColor accent();
    static QColor focusAccent();
    static QColor mediaAccent();
    /// A paused focus session in the notch.
    static QColor pausedOrange(Appearance appearance = currentAppearance());
    /// The recording dot.
    static QColor recordingRed(Appearance appearance = currentAppearance());
    /// A selected control on the dark notch surface.
    static QColor selectionOverlay();
    /// The track under the compact focus progress ring.
    static QColor trackOverlay();
    /// The window's accent: the notch accent in the dark appearance, a darker
    /// green in every other.
    static QColor windowAccent(Appearance appearance);
    static QColor windowAccent() { return windowAccent(currentAppearance()); }
    /// The fill of a selected sidebar row or chip: the primary colour at 9 %.
    static QColor windowSelection(const QPalette& palette);

    // The desktop's own colours, as the window's symbols use them.
    static QColor systemYellow(Appearance appearance = currentAppearance());
    static QColor systemPurple(Appearance appearance = currentAppearance());

    /// The primary (text) colour of `palette` at `opacity`.
    static QColor primary(const QPalette& palette, qreal opacity = 1.0);

    /// Dark when the palette's window colour is dark.
    static Appearance appearance(const QPalette& palette);
    /// The appearance of the application's palette.
    static Appearance currentAppearance();

    /// The contrast ratio of two opaque colours, from 1 (the same) to 21
    /// (black on white), from their relative luminance.
    static qreal contrastRatio(const QColor& first, const QColor& second);
    /// `color` laid over the opaque `background`, as it shows.
    static QColor over(const QColor& color, const QColor& background);
};

}  // namespace lirva
