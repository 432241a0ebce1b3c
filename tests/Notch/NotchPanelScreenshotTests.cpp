// The notch panel on a real X server (Xvfb) without a compositing manager:
// the window is shaped to the surface, so its rounded corners show what lies
// below instead of black squares. Writes PNG files for a look by eye to
// $LIRVA_SCREENSHOT_DIR, or to "screenshots" beside the test folder of the
// build.

#include "FakeCompositingManager.hpp"
#include "NotchPanelFixture.hpp"
#include "Notch/Views/NotchHostingView.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

/// The colour of the desktop below the panel.
const QRgb desktopColour = qRgb(0x3b, 0x6e, 0xa5);
const QRgb black = qRgb(0, 0, 0);

QString screenshotFolder()
{
    const QString configured = qEnvironmentVariable("LIRVA_SCREENSHOT_DIR");
    const QString folder =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screenshots"))
            : configured;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

/// The screen's pixels around `frame`, with a margin of 10 on every side.
QImage grabAround(const QRect& frame)
{
    const QRect area = frame.adjusted(-10, -10, 10, 10).intersected(QRect(0, 0, 640, 480));
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QRgb pixelAt(const QPoint& point)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixel(0, 0);
}

void save(const QImage& image, const QString& name)
{
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
}

/// Runs in a child process on the X server its parent started.
void shapeOnXServer()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // A desktop of one colour, below the panel, which is mapped after it.
    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    QPalette palette = desktop.palette();
    palette.setColor(QPalette::Window, QColor(desktopColour));
    desktop.setPalette(palette);
    desktop.setAutoFillBackground(true);
    desktop.setGeometry(0, 0, 640, 480);
    desktop.show();
    ASSERT_TRUE(waitUntil([&] { return desktop.windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitUntil([] { return pixelAt({320, 12}) == desktopColour; }));

    NotchPanelFixture f;
    f.environment = {};
    f.environment.launchArguments = QStringList{QStringLiteral("lirva")};
    AppController& controller = f.start({30, 30, 2.0, 1.2});
    NotchPanelController& panel = *f.panel;
    NotchPanel& window = panel.panel();

    // The idle strip: a card 240 × 18 whose corners round by 9.
    const QRect idle(200, 3, 240, 18);
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    ASSERT_EQ(window.geometry(), idle);
    EXPECT_TRUE(window.isShapedToOutline()) << "Xvfb runs no compositing manager";
    ASSERT_TRUE(waitUntil([] { return pixelAt({320, 12}) == black; })) << "the strip is not drawn";
    const QPoint idleCorners[] = {idle.topLeft(), idle.topRight(), idle.bottomLeft(), idle.bottomRight()};
    for (const QPoint& corner : idleCorners) {
        EXPECT_EQ(pixelAt(corner), desktopColour) << corner.x() << "," << corner.y();
    }
    save(grabAround(idle), QStringLiteral("notch-idle-no-compositor"));

    // The tabs: a card 320 wide whose corners round by 14.
    controller.expandNotch(false);
    const auto tabs = [&] {
        return QRect(160, 4, 320, qRound(controller.notchContentSize(P::expandedTabs).height()));
    };
    ASSERT_TRUE(waitUntil([&] { return !panel.isAnimating() && window.geometry() == tabs(); }));
    const QRect expanded = tabs();
    const auto corners = [&] {
        std::vector<QRgb> colours;
        for (const QPoint& corner : {expanded.topLeft() + QPoint(2, 2), expanded.topRight() + QPoint(-2, 2),
                                     expanded.bottomLeft() + QPoint(2, -2), expanded.bottomRight() + QPoint(-2, -2)}) {
            colours.push_back(pixelAt(corner));
        }
        return colours;
    };
    const std::vector<QRgb> desktopCorners(4, desktopColour);
    EXPECT_TRUE(waitUntil([&] { return corners() == desktopCorners; }));
    EXPECT_EQ(pixelAt(expanded.center()), black);
    save(grabAround(expanded), QStringLiteral("notch-tabs-no-compositor"));

    // A compositing manager starts: the window is translucent again (which
    // without a real manager shows its clear corners black).
    FakeCompositingManager manager(qEnvironmentVariable("DISPLAY"));
    manager.start();
    ASSERT_TRUE(waitUntil([&] { return !window.isShapedToOutline(); }));
    EXPECT_EQ(window.mask(), window.hostingView()->inputRegion());
    EXPECT_TRUE(waitUntil([&] { return corners() == std::vector<QRgb>(4, black); }));
    save(grabAround(expanded), QStringLiteral("notch-tabs-translucent"));

    // It stops: shaped again.
    manager.stop();
    ASSERT_TRUE(waitUntil([&] { return window.isShapedToOutline(); }));
    EXPECT_TRUE(waitUntil([&] { return corners() == desktopCorners; }));
}

TEST(NotchPanelScreenshotTest, WithoutACompositingManagerTheCornersShowTheDesktop)
{
    if (isXServerChild()) {
        shapeOnXServer();
        return;
    }
    runOnXServer("NotchPanelScreenshotTest.WithoutACompositingManagerTheCornersShowTheDesktop");
}

}  // namespace
