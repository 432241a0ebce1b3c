// The Settings page's notice of settings that cannot be saved: one notice
// however many writes fail, whatever control made them, with what the user
// can do; gone once a write succeeds; shown when the page opens after a
// write refused at launch; a screen reader is told of it as it appears. The
// settings file is real, in a temporary folder; its writes fail as a full
// disk (or a folder that cannot be written) would.

#include "Window/Views/SettingsSaveNotice.hpp"

#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsSection.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SettingsView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "AccessibleTree.hpp"
#include "PrivateSessionBus.hpp"
#include "WindowFixture.hpp"
#include "XServerTestRun.hpp"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QMetaEnum>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>

using namespace lirva;

namespace {

const QString diskFull = QStringLiteral(
    "Lirva couldn't save your settings because the disk is full. Your changes apply until Lirva quits; free some "
    "space, and the next setting you change saves them all.");

/// The bus of the desktop's assistive technology, for a test on the X
/// server started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON: Qt's bridge asks the
/// session bus where that bus is (org.a11y.Bus), and once it has it, Qt
/// serves accessibility events, as it does while a screen reader runs. The
/// session bus serves as that bus too.
class ScreenReaderBus : public QDBusVirtualObject {
public:
    ScreenReaderBus()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        m_connection.registerVirtualObject(QStringLiteral("/org/a11y/bus"), this);
        m_connection.registerService(QStringLiteral("org.a11y.Bus"));
    }
    ~ScreenReaderBus() override
    {
        m_connection.unregisterService(QStringLiteral("org.a11y.Bus"));
        m_connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
        QDBusConnection::disconnectFromBus(connectionName);
    }
    ScreenReaderBus(const ScreenReaderBus&) = delete;
    ScreenReaderBus& operator=(const ScreenReaderBus&) = delete;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.a11y.Bus") || message.member() != QLatin1String("GetAddress")) {
            return false;
        }
        return connection.send(message.createReply(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
    }

private:
    static constexpr auto connectionName = "screenReaderBus";
    QDBusConnection m_connection;
};

/// What assistive technology is told of one widget while this lives: each
/// alert and each time the widget shows, with the role and name it has then
/// ("Alert Notification: ...").
class Announcements {
public:
    explicit Announcements(QObject* source)
    {
        s_source = source;
        s_heard.clear();
        QAccessible::installUpdateHandler(record);
    }
    ~Announcements()
    {
        QAccessible::installUpdateHandler(nullptr);
        s_source = nullptr;
    }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;

    /// What was told since the last call, one line each.
    std::string take()
    {
        QApplication::processEvents();
        return std::exchange(s_heard, {}).join(u'\n').toStdString();
    }

private:
    static void record(QAccessibleEvent* event)
    {
        if ((event->type() != QAccessible::Alert && event->type() != QAccessible::ObjectShow) || !s_source
            || event->object() != s_source) {
            return;
        }
        QAccessibleInterface* element = event->accessibleInterface();
        s_heard << QStringLiteral("%1 %2: %3")
                       .arg(QLatin1String(QMetaEnum::fromType<QAccessible::Event>().valueToKey(event->type())),
                            QLatin1String(QMetaEnum::fromType<QAccessible::Role>().valueToKey(element->role())),
                            element->text(QAccessible::Name));
    }

    static inline QPointer<QObject> s_source;
    static inline QStringList s_heard;
};

class SettingsSaveNoticeTest : public ::testing::Test, protected test::WindowFixture {
protected:
    SettingsSaveNoticeTest()
    {
        // Every write of the settings fails at its rename while `failing`
        // holds an errno value.
        defaults = std::make_shared<DefaultsStore>(folders.preferencesFile(), [this](FileWriteStep step) {
            return step == FileWriteStep::rename ? failing.load() : 0;
        });
    }

    void openSettings()
    {
        makeWindow();
        showWindow();
        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
    }

    SettingsView& settings() const
    {
        return *static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings))->settingsView();
    }
    SettingsSaveNotice* notice() const
    {
        return test::find<SettingsSaveNotice>(&settings(), QStringLiteral("settingsSaveProblem"));
    }
    /// What assistive technology reads of the notice's sentence.
    QString spokenNotice() const
    {
        auto* message = test::find<QLabel>(notice(), QStringLiteral("settingsSaveProblemMessage"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(message);
        return element ? element->text(QAccessible::Name) : QString();
    }
    bool noticeShown() const { return notice()->isVisible(); }
    /// Whole on the page, in the window, and clear of the scrolled part.
    bool inSight() const
    {
        const QRect place(notice()->mapTo(&settings(), QPoint(0, 0)), notice()->size());
        return noticeShown() && !place.isEmpty() && settings().rect().contains(place)
               && !place.intersects(settings().viewport()->geometry())
               && settings().window()->rect().contains(QRect(notice()->mapTo(settings().window(), QPoint(0, 0)),
                                                             notice()->size()));
    }
    /// Whether assistive technology, walking the window's elements, comes to
    /// the notice's sentence.
    bool readFromTheWindow() const
    {
        bool found = false;
        test::accessibleTree::walk(settings().window(), [&](QAccessibleInterface* element) {
            found = found || element->text(QAccessible::Name) == notice()->text();
        });
        return found;
    }
    /// Where each group and control of the page stands on the screen.
    QStringList controlPlaces() const
    {
        QStringList places;
        for (QWidget* widget : settings().widget()->findChildren<QWidget*>()) {
            if (widget->isVisible()) {
                const QPoint place = widget->mapToGlobal(QPoint(0, 0));
                places << QStringLiteral("%1 %2 at %3,%4")
                              .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                              .arg(place.x())
                              .arg(place.y());
            }
        }
        return places;
    }

    std::atomic<int> failing{0};
};

TEST_F(SettingsSaveNoticeTest, OneNoticeSaysWhatToDoWhileWritesFailAndGoesWithTheNextSave)
{
    openSettings();
    EXPECT_FALSE(noticeShown());
    auto* toggle = test::find<SettingsSwitch>(&settings(), QStringLiteral("settingsAnimationsToggle"));
    ASSERT_NE(toggle, nullptr);

    failing = ENOSPC;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return noticeShown(); }));
    EXPECT_EQ(notice()->text(), diskFull);
    EXPECT_EQ(spokenNotice(), diskFull);
    EXPECT_EQ(notice()->accessibleName(), diskFull);
    EXPECT_TRUE(inSight());
    EXPECT_TRUE(readFromTheWindow());

    // More failing changes, by keyboard and through assistive technology:
    // still the one notice, and every change stays in effect.
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(element && element->actionInterface());
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QApplication::processEvents();
    EXPECT_FALSE(controller->preferences().animationsEnabled());
    EXPECT_EQ(settings().findChildren<SettingsSaveNotice*>().size(), 1);
    EXPECT_EQ(notice()->text(), diskFull);
    EXPECT_TRUE(noticeShown());

    // Once there is room, the next change saves them all and the notice goes.
    failing = 0;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return !noticeShown(); }));
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).object(QStringLiteral("animationsEnabled")), QVariant(true));
}

TEST_F(SettingsSaveNoticeTest, AScreenReaderIsToldOfTheNoticeWhenItAppearsAndWhenItsReasonChanges)
{
    if (!test::isOnXServer()) {
        test::PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
        return test::rerunOnXServer(QSize(1280, 900), {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()},
                                                       {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                                                        QStringLiteral("1")}});
    }
    ScreenReaderBus screenReader;
    ASSERT_TRUE(test::waitUntil([] { return QAccessible::isActive(); }, 10000));
    openSettings();
    auto* toggle = test::find<SettingsSwitch>(&settings(), QStringLiteral("settingsAnimationsToggle"));
    ASSERT_NE(toggle, nullptr);
    Announcements told(notice());
    // The desktop's bridge speaks a notification as it shows; Qt's alert is
    // for the bridges that take one.
    const auto notified = [](const QString& sentence) {
        return QStringLiteral("ObjectShow Notification: %1\nAlert Notification: %1").arg(sentence).toStdString();
    };

    // The switch's change is refused: the notice is told as it appears.
    failing = ENOSPC;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return noticeShown(); }));
    EXPECT_EQ(told.take(), notified(diskFull));

    // Refused again for the same reason: nothing new to tell.
    test::click(toggle);
    EXPECT_EQ(told.take(), "");

    // Refused for another reason: the notice is told again, with it.
    failing = EACCES;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return notice()->text() != diskFull; }));
    ASSERT_TRUE(noticeShown());
    EXPECT_EQ(told.take(), notified(notice()->text()));

    // Saved: the notice goes without a word.
    failing = 0;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return !noticeShown(); }));
    EXPECT_EQ(told.take(), "");
}

TEST_F(SettingsSaveNoticeTest, TheNoticeIsInSightWhereverThePageIsScrolledAndMovesNoControl)
{
    openSettings();
    QScrollBar* bar = settings().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page should scroll";
    auto* toggle = test::find<SettingsSwitch>(&settings(), QStringLiteral("settingsAnimationsToggle"));
    ASSERT_NE(toggle, nullptr);

    const struct Case {
        const char* name;
        std::function<int()> scrollTo;
    } cases[] = {
        {"unscrolled", [] { return 0; }},
        {"halfway", [bar] { return bar->maximum() / 2; }},
        {"at the bottom", [bar] { return bar->maximum(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(c.scrollTo());
        QApplication::processEvents();
        const QStringList before = controlPlaces();

        failing = ENOSPC;
        test::click(toggle);
        ASSERT_TRUE(test::waitUntil([&] { return noticeShown(); }));
        QApplication::processEvents();
        EXPECT_TRUE(inSight());
        EXPECT_TRUE(readFromTheWindow());
        EXPECT_EQ(controlPlaces(), before);

        // Nothing is hidden under it: the last control comes whole into the
        // scrolled part.
        const int kept = bar->value();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        QWidget* last = settings().hideButton();
        EXPECT_TRUE(settings().viewport()->rect().contains(
            QRect(last->mapTo(settings().viewport(), QPoint(0, 0)), last->size())));
        EXPECT_TRUE(inSight());
        bar->setValue(kept);
        QApplication::processEvents();
        const QStringList shown = controlPlaces();

        failing = 0;
        test::click(toggle);
        ASSERT_TRUE(test::waitUntil([&] { return !noticeShown(); }));
        QApplication::processEvents();
        EXPECT_EQ(controlPlaces(), shown);
        EXPECT_EQ(controlPlaces(), before);
    }

    // The room kept below the page goes as the reader scrolls up, and the
    // page ends at its last control again.
    const int bottom = bar->maximum();
    bar->setValue(0);
    QApplication::processEvents();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_LE(bar->maximum(), bottom);
    QWidget* last = settings().hideButton();
    EXPECT_LE(last->mapTo(settings().viewport(), QPoint(0, last->height())).y(), settings().viewport()->height());
}

TEST_F(SettingsSaveNoticeTest, AWriteRefusedAtLaunchIsOnThePageWhenTheWindowOpens)
{
    failing = ENOSPC;
    // Written at launch, before the window or even the controller exists.
    defaults->set(QStringLiteral("youtubeMusicEnabled"), false);
    makeController();
    controller->start();
    QApplication::processEvents();
    openSettings();
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(notice()->text(), diskFull);
}

}  // namespace
