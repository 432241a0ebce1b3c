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
    /// The fill of a destructive prominent button: the red, dark enough that
    /// its white title reads at 4.5:1 or more, hovered (8 % lighter) too.
    static QColor destructiveFill();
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
    static QColor systemBlue(Appearance appearance = currentAppearance());

    // Text in the colours above. As small text those read at less than
    // 4.5:1 on the window, its cards, a hovered row or a badge's tint of
    // their own colour; these are the same hues, darker in the light
    // appearance and lighter in the dark one, and reach 4.5:1 on all of
    // them. Dots, bars and fills keep the colours above.
    /// Errors and destructive actions (the red).
    static QColor redText(Appearance appearance);
    /// Work in progress (the orange).
    static QColor orangeText(Appearance appearance);
    /// The user's own jots among a transcript (the blue).
    static QColor blueText(Appearance appearance);
    /// The window accent.
    static QColor accentText(Appearance appearance);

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
