#pragma once

// Screenshots for a look by eye: PNG files in one folder, widgets drawn at
// twice their size, and the application's window font and palette of an
// appearance installed for as long as the drawing goes on. Header-only: the
// support library links no widgets.

#include "ControllerFixture.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace lirva {

// Names the appearance in a test's parameter line.
inline void PrintTo(ColorPalette::Appearance appearance, std::ostream* stream)
{
    *stream << (appearance == ColorPalette::Appearance::dark ? "dark" : "light");
}

}  // namespace lirva

namespace lirva::test {

/// $LIRVA_SCREENSHOT_DIR, or "screenshots" beside the folder of the test
/// executable; made when missing.
inline QString screenshotFolder()
{
    const QString configured = qEnvironmentVariable("LIRVA_SCREENSHOT_DIR");
    const QString folder =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screenshots"))
            : configured;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

/// Writes `picture` (a QImage or a QPixmap) to `name`.png in the screenshot
/// folder and prints where; the test fails when it cannot be written.
template <class Picture>
void saveScreenshot(const Picture& picture, const QString& name)
{
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
}

/// How a screenshot's name ends in `appearance`: "-dark", or nothing for the light one.
inline QString appearanceSuffix(ColorPalette::Appearance appearance)
{
    return appearance == ColorPalette::Appearance::dark ? QStringLiteral("-dark") : QString();
}

/// Lets pending layouts finish: they settle over a few turns of the event loop.
inline void settleLayouts()
{
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        spin(50);
    }
}

/// Draws `shown` at twice its size over its window colour and writes it as
/// `name`, with the appearance's suffix. Only the top left `size` is drawn
/// when one is given: a column taller than its window, say.
inline void saveWidgetScreenshot(QWidget* shown, const QString& name, ColorPalette::Appearance appearance,
                                 QSize size = {})
{
    ASSERT_NE(shown, nullptr) << name.toStdString();
    if (size.isEmpty()) {
        size = shown->size();
    }
    const qreal scale = 2.0;
    QPixmap image(size * scale);
    image.setDevicePixelRatio(scale);
    image.fill(shown->palette().color(QPalette::Window));
    shown->render(&image, QPoint(), QRegion(QRect(QPoint(), size)));
    saveScreenshot(image, name + appearanceSuffix(appearance));
}

/// Installs the window font and the palette of an appearance on the
/// application, as Lirva does, and puts back the font and palette from
/// before when it ends.
class WindowAppearanceGuard {
public:
    explicit WindowAppearanceGuard(ColorPalette::Appearance appearance)
        : m_originalPalette(QApplication::palette()), m_originalFont(QApplication::font())
    {
        WindowStyle::installApplicationFont();
        QApplication::setPalette(WindowStyle::windowPalette(appearance));
    }

    ~WindowAppearanceGuard()
    {
        QApplication::setPalette(m_originalPalette);
        QApplication::setFont(m_originalFont);
    }

    WindowAppearanceGuard(const WindowAppearanceGuard&) = delete;
    WindowAppearanceGuard& operator=(const WindowAppearanceGuard&) = delete;

private:
    QPalette m_originalPalette;
    QFont m_originalFont;
};

/// The two appearances, for a test of each:
///     INSTANTIATE_TEST_SUITE_P(Appearances, SomeTest, bothAppearances(), appearanceTestName);
inline auto bothAppearances()
{
    return ::testing::Values(ColorPalette::Appearance::light, ColorPalette::Appearance::dark);
}

/// "Light" or "Dark", the end of a test's name.
inline std::string appearanceTestName(const ::testing::TestParamInfo<ColorPalette::Appearance>& info)
{
    return info.param == ColorPalette::Appearance::dark ? "Dark" : "Light";
}

}  // namespace lirva::test
