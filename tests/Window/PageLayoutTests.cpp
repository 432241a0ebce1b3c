// Where the main window's pages put their titles, at the window's usual and
// its least size: every page's title stands at the same place. Where the
// Settings page's switches put their knobs: at their rows' trailing edge.

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"

#include "Window/Views/SettingsSection.hpp"
#include "Window/Views/SettingsSwitch.hpp"

#include <QLabel>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class PageLayoutTest : public ::testing::Test, protected test::WindowFixture {
protected:
    test::FakeMeetingServices services;
};

TEST_F(PageLayoutTest, EveryPagesTitleStandsWhereTheOthersDo)
{
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    makeController();
    makeWindow();
    showWindow();
    const struct {
        MainWindowDestination destination;
        const char* title;
    } pages[] = {
        {MainWindowDestination::focus, "mainFocusPageTitle"},
        {MainWindowDestination::inbox, "mainInboxPageTitle"},
        {MainWindowDestination::meetings, "mainMeetingsPageTitle"},
        {MainWindowDestination::settings, "mainSettingsPageTitle"},
    };
    for (const QSize size : {QSize(720, 640), QSize(640, 560)}) {
        window->window()->resize(size);
        QStringList places;
        for (const auto& page : pages) {
            content().setSelectedDestination(page.destination);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto* title = test::find<QLabel>(&content(), QString::fromLatin1(page.title));
            ASSERT_NE(title, nullptr) << page.title;
            ASSERT_TRUE(title->isVisible()) << page.title;
            const QPoint place = title->mapTo(&content(), QPoint(0, 0));
            places << QStringLiteral("%1 at %2,%3").arg(QString::fromLatin1(page.title)).arg(place.x()).arg(place.y());
        }
        QStringList expected;
        const QString first = places.front().section(u' ', 2);
        for (const auto& page : pages) {
            expected << QStringLiteral("%1 at %2").arg(QString::fromLatin1(page.title), first);
        }
        EXPECT_EQ(places.join(u'\n').toStdString(), expected.join(u'\n').toStdString())
            << size.width() << "x" << size.height();
    }
}

TEST_F(PageLayoutTest, TheSettingsSwitchesEndAtTheTrailingEdgeOfTheirRows)
{
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    makeController();
    controller->meetings().preferences().setEnabled(true);
    makeWindow();
    showWindow();
    for (const QSize size : {QSize(720, 640), QSize(1100, 700)}) {
        window->window()->resize(size);
        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
        QWidget* page = content().page(MainWindowDestination::settings);
        QStringList edges;
        QStringList expected;
        for (SettingsSwitch* toggle : page->findChildren<SettingsSwitch*>()) {
            if (!toggle->isVisible() || toggle->isTitleHidden()) {
                continue;
            }
            QWidget* section = toggle->parentWidget();
            while (section && !qobject_cast<SettingsSection*>(section)) {
                section = section->parentWidget();
            }
            ASSERT_NE(section, nullptr) << toggle->objectName().toStdString();
            QWidget* card = static_cast<SettingsSection*>(section)->card();
            const int right = toggle->mapTo(card, QPoint(toggle->width(), 0)).x();
            edges << QStringLiteral("%1 ends at %2").arg(toggle->objectName()).arg(right);
            // The card's rows stand 14 points in from its edges.
            expected << QStringLiteral("%1 ends at %2").arg(toggle->objectName()).arg(card->width() - 14);
        }
        EXPECT_GE(edges.size(), 5);
        EXPECT_EQ(edges.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << size.width();
    }
}

}  // namespace
