// The tray icon as a panel shows it: idle and recording, on light and dark
// panels.

#include "App/Views/LirvaStatusItem.hpp"

#include "Window/Views/ColorPalette.hpp"

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace lirva;

namespace {

/// How many pixels of the ring or dial (away from the icon's middle) stand
/// out from `panel` by at least 3:1, with the icon drawn on it at `side`.
int pixelsReadingOn(const QIcon& icon, const QColor& panel, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(panel);
    {
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, side, side));
    }
    const qreal middle = side / 2.0;
    int reading = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (std::hypot(x + 0.5 - middle, y + 0.5 - middle) < side * 0.3) {
                continue;
            }
            if (ColorPalette::contrastRatio(QColor(image.pixel(x, y)), panel) >= 3.0) {
                ++reading;
            }
        }
    }
    return reading;
}

TEST(LirvaStatusItemTest, BothIconsReadOnLightAndDarkPanels)
{
    const struct {
        const char* name;
        QColor color;
    } panels[] = {{"white", QColor(255, 255, 255)},
                  {"light grey", QColor(0xe8, 0xe8, 0xe8)},
                  {"dark grey", QColor(0x3c, 0x3c, 0x3c)},
                  {"black", QColor(0, 0, 0)}};
    for (const bool recording : {false, true}) {
        const QIcon icon = LirvaStatusItem::icon(recording);
        ASSERT_FALSE(icon.isNull());
        for (const auto& panel : panels) {
            for (const int side : {22, 44}) {
                // The ring alone is some 40 pixels long at 22 points.
                EXPECT_GE(pixelsReadingOn(icon, panel.color, side), side * 2)
                    << (recording ? "recording" : "idle") << " on " << panel.name << " at " << side;
            }
        }
    }
}

}  // namespace
