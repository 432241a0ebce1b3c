/*
 * Supplies colours from constants, from an appearance or from a QPalette, and keeps no changing
 * state. Colours with two variants go through byAppearance, whose appearance comes from the caller
 * or from the application's palette. The contrast functions work as a pair: contrastRatio ignores
 * alpha, so a translucent colour has to pass through over first.
 */
#include "Window/Views/ColorPalette.hpp"

#include <QGuiApplication>

#include <cmath>

namespace lirva {
namespace {

QColor byAppearance(ColorPalette::Appearance appearance, QColor light, QColor dark)
{
    return appearance == ColorPalette::Appearance::dark ? dark : light;
}

}  // namespace

QColor ColorPalette::surfaceBlack()
{
    static const QColor color = QColor::fromRgbF(0, 0, 0);
    return color;
}

QColor ColorPalette::accent()
{
    static const QColor color = QColor::fromRgbF(0.2f, 0.8784313725490196f, 0.7215686274509804f);
    return color;
}

QColor ColorPalette::focusAccent()
{
    return accent();
}

QColor ColorPalette::mediaAccent()
{
    return accent();
}

QColor ColorPalette::pausedOrange(Appearance appearance)
{
    return byAppearance(appearance, QColor(255, 149, 0), QColor(255, 159, 10));
}

QColor ColorPalette::recordingRed(Appearance appearance)
{
    return byAppearance(appearance, QColor(255, 59, 48), QColor(255, 69, 58));
}

QColor ColorPalette::destructiveFill()
{
    return QColor(200, 40, 32);
}

QColor ColorPalette::selectionOverlay()
{
    static const QColor color = QColor::fromRgbF(1, 1, 1, 0.14f);
    return color;
}

QColor ColorPalette::trackOverlay()
{
    static const QColor color = QColor::fromRgbF(1, 1, 1, 0.24f);
    return color;
}

QColor ColorPalette::windowAccent(Appearance appearance)
{
    return byAppearance(appearance, QColor(8, 127, 104), QColor(51, 224, 184));
}

QColor ColorPalette::windowSelection(const QPalette& palette)
{
    return primary(palette, 0.09);
}

QColor ColorPalette::systemYellow(Appearance appearance)
{
    return byAppearance(appearance, QColor(255, 204, 0), QColor(255, 214, 10));
}

QColor ColorPalette::systemPurple(Appearance appearance)
{
    return byAppearance(appearance, QColor(175, 82, 222), QColor(191, 90, 242));
}

QColor ColorPalette::systemBlue(Appearance appearance)
{
    return byAppearance(appearance, QColor(0, 122, 255), QColor(10, 132, 255));
}

QColor ColorPalette::redText(Appearance appearance)
{
    return byAppearance(appearance, QColor(176, 18, 10), QColor(255, 138, 130));
}

QColor ColorPalette::orangeText(Appearance appearance)
{
    // The dark variant is the paused orange itself, so changing that colour changes this text too.
    return byAppearance(appearance, QColor(134, 78, 0), pausedOrange(Appearance::dark));
}

QColor ColorPalette::blueText(Appearance appearance)
{
    return byAppearance(appearance, QColor(0, 86, 180), QColor(100, 178, 255));
}

QColor ColorPalette::accentText(Appearance appearance)
{
    return byAppearance(appearance, QColor(6, 102, 84), windowAccent(Appearance::dark));
}

QColor ColorPalette::primary(const QPalette& palette, qreal opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    // Scales the palette colour's own alpha instead of replacing it: alpha 0.8 at opacity 0.5
    // gives 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

ColorPalette::Appearance ColorPalette::appearance(const QPalette& palette)
{
    // lightness() runs from 0 to 255, so a grey of 127 counts as dark and one of 128 as light.
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

ColorPalette::Appearance ColorPalette::currentAppearance()
{
    // Read afresh on each call, so a colour fetched after a theme change follows it; one stored
    // earlier does not.
    return appearance(QGuiApplication::palette());
}

namespace {

qreal relativeLuminance(const QColor& color)
{
    // Undoes the sRGB transfer curve, which is a straight line near black and a power curve above
    // it. The weights below apply to linear light only.
    const auto linear = [](qreal channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black 0; green counts most.
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

}  // namespace

qreal ColorPalette::contrastRatio(const QColor& first, const QColor& second)
{
    const qreal a = relativeLuminance(first);
    const qreal b = relativeLuminance(second);
    // Putting the larger luminance on top makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero: white and black give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ColorPalette::over(const QColor& color, const QColor& background)
{
    const qreal alpha = color.alphaF();
    // Mixes the encoded channels directly, without linearising them: white at alpha 0.25 over
    // black gives 0.25 in each channel. The background's alpha is not read, and the result is
    // opaque.
    return QColor::fromRgbF(static_cast<float>(color.redF() * alpha + background.redF() * (1 - alpha)),
                            static_cast<float>(color.greenF() * alpha + background.greenF() * (1 - alpha)),
                            static_cast<float>(color.blueF() * alpha + background.blueF() * (1 - alpha)));
}

}  // namespace lirva
