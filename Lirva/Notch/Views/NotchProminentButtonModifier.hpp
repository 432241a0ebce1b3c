#pragma once

class QWidget;

namespace lirva {

class WindowButton;

/// The look of every prominent button in the notch: the window's prominent
/// (accent-filled) button, always drawn as in a key window, because the
/// notch panel usually is not one.
class NotchProminentButtonModifier {
public:
    static void apply(WindowButton* button);
    /// Draws `widget` with its active colours also while its window is not key.
    static void keepActiveAppearance(QWidget* widget);
};

}  // namespace lirva
