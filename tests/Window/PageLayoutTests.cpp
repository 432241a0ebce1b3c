// Where the main window's pages put their titles, at the window's usual and
// its least size: every page's title stands at the same place, and its
// content starts under the title's first letter. Where the Settings page's
// switches put their knobs: at their rows' trailing edge.

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"

#include "Focus/Views/MainWindowFocusView.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsSection.hpp"
#include "Window/Views/SettingsView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/SettingsSwitch.hpp"

#include <QLabel>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Measures where widgets stand in a shown main window and compares the places as text. Each test
// sets makeMeetings, makes the controller and then the window, and for each size resizes the
// window, selects a page and lets events run before it measures, since the layouts may not have
// settled until then. Measured and expected places are gathered as two lists of lines and compared
// once per size, so one failure shows all the places side by side. The expected values come from
// the widgets themselves, a title's place or a card's width, so a page may move as long as its
// parts agree.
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
            // processEvents() leaves objects given to deleteLater() alive, so their deletion is
            // forced here. Otherwise a widget on its way out could still be found by name below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto* title = test::find<QLabel>(&content(), QString::fromLatin1(page.title));
            ASSERT_NE(title, nullptr) << page.title;
            ASSERT_TRUE(title->isVisible()) << page.title;
            const QPoint place = title->mapTo(&content(), QPoint(0, 0));
            places << QStringLiteral("%1 at %2,%3").arg(QString::fromLatin1(page.title)).arg(place.x()).arg(place.y());
        }
        QStringList expected;
        // The first page's place is the measure for the others. "mainFocusPageTitle at 40,32"
        // splits at its spaces into three parts, and part 2 onwards is "40,32", which each
        // expected line then repeats.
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
        // The music services' switches, their titles hidden, too.
        for (SettingsSwitch* toggle : page->findChildren<SettingsSwitch*>()) {
            // A hidden switch may never have been laid out, so its place would say nothing.
            if (!toggle->isVisible()) {
                continue;
            }
            QWidget* section = toggle->parentWidget();
            // Climbs from the switch to the section around it, however deeply the switch is
            // nested. Without such a section the loop ends at null, and the check below stops the
            // test before the cast.
            while (section && !qobject_cast<SettingsSection*>(section)) {
                section = section->parentWidget();
            }
            ASSERT_NE(section, nullptr) << toggle->objectName().toStdString();
            QWidget* card = static_cast<SettingsSection*>(section)->card();
            // Maps the point just past the switch's last column, so the value is its right edge in
            // the card's coordinates. In a card 500 wide, the expected edge is 486.
            const int right = toggle->mapTo(card, QPoint(toggle->width(), 0)).x();
            edges << QStringLiteral("%1 ends at %2").arg(toggle->objectName()).arg(right);
            // The card's rows stand 14 points in from its edges.
            expected << QStringLiteral("%1 ends at %2").arg(toggle->objectName()).arg(card->width() - 14);
        }
        // Two empty lists would compare equal, so this keeps the test from passing when few or no
        // switches were found.
        EXPECT_GE(edges.size(), 7);
        EXPECT_EQ(edges.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << size.width();
    }
}

TEST_F(PageLayoutTest, EveryPagesContentStartsUnderItsTitle)
{
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    makeController();
    controller->meetings().preferences().setEnabled(true);
    makeWindow();
    showWindow();
    for (const QSize size : {QSize(720, 640), QSize(1100, 700)}) {
        window->window()->resize(size);
        QStringList places;
        QStringList expected;
        // Compares nothing yet: it adds one line to each list, and the check at the end of the
        // loop compares them. It looks for the title on the page selected at that moment, so the
        // destination has to be selected first. Both left edges are mapped to the window's
        // content, which makes widgets nested at different depths comparable. The parameter hides
        // the fixture's content(), hence this->.
        const auto compare = [&](const char* pageTitle, const QString& name, QWidget* content) {
            QWidget* page = this->content().page(this->content().selectedDestination());
            auto* title = test::find<QLabel>(page, QString::fromLatin1(pageTitle));
            const int titleLeft = title->mapTo(&this->content(), QPoint(0, 0)).x();
            places << QStringLiteral("%1 at %2").arg(name).arg(content->mapTo(&this->content(), QPoint(0, 0)).x());
            expected << QStringLiteral("%1 at %2").arg(name).arg(titleLeft);
        };
        content().setSelectedDestination(MainWindowDestination::focus);
        QApplication::processEvents();
        compare("mainFocusPageTitle", QStringLiteral("the Focus page's state card"),
                test::find(content().focusPage(), QStringLiteral("mainFocusStateCard")));

        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
        // page() gives a plain widget here; the cast holds only while the settings destination's
        // page is a MainWindowSettingsPage.
        auto* settings = static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings));
        // Each section adds two lines, one for its title label and one for its card, named after
        // the section so that a mismatch tells which one moved.
        for (SettingsSection* section : settings->settingsView()->sections()) {
            compare("mainSettingsPageTitle", section->title() + QStringLiteral("'s title"), section->titleLabel());
            compare("mainSettingsPageTitle", section->title() + QStringLiteral("'s card"), section->card());
        }
        // The button is reached through the settings view and not through a section, so the loop
        // above doesn't cover it.
        compare("mainSettingsPageTitle", QStringLiteral("Hide Lirva"), settings->settingsView()->hideButton());
        EXPECT_EQ(places.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << size.width();
    }
}

}  // namespace
