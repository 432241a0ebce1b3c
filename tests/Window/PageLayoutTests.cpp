// Where the main window's pages put their titles, at the window's usual and
// its least size: every page's title stands at the same place.

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"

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

}  // namespace
