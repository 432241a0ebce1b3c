#pragma once

// A main window over a real controller and a real store file, for widget
// tests. Header-only: the support library links no widgets.

#include "ControllerFixture.hpp"

#include "Focus/FocusSession.hpp"
#include "Inbox/InboxItem.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/MainWindowController.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace lirva::test {

class WindowFixture : public ControllerFixture {
public:
    ~WindowFixture()
    {
        // The window goes before the controller it shows.
        if (controller) {
            controller->presentMainWindow = nullptr;
            controller->mainWindowController.reset();
        }
        window.reset();
    }

    /// Makes the controller over the store; the window comes with `makeWindow`.
    void makeController(AppController::Delays delays = {0.12, 0.4, 2.0, 0.05})
    {
        store = openStore();
        controller = ControllerFixture::makeController(delays);
        controller->configure(store->mainContext());
    }

    void makeWindow()
    {
        if (!controller) {
            makeController();
        }
        window = std::make_shared<MainWindowController>(*controller, *store);
        controller->mainWindowController = window;
        std::weak_ptr<MainWindowController> weak = window;
        controller->presentMainWindow = [weak] {
            if (auto shown = weak.lock()) {
                shown->showWindow();
            }
        };
    }

    void showWindow()
    {
        window->showWindow();
        QApplication::processEvents();
    }

    ContentView& content() const { return *window->contentView(); }
    ModelContext& context() const { return store->mainContext(); }

    std::shared_ptr<InboxItem> addItem(const QString& text, std::optional<InboxItemType> type, int minutesAgo = 0,
                                       bool completed = false)
    {
        auto item = InboxItem::make(text, now.addSecs(-60LL * minutesAgo), type, completed);
        context().insert(item);
        EXPECT_TRUE(context().save().has_value());
        controller->inbox().refreshOpenItemCount();
        return item;
    }

    std::shared_ptr<FocusSession> addSession(const QString& name, qint64 minutes, int minutesAgo)
    {
        auto session = std::make_shared<FocusSession>();
        session->name = name;
        session->selectedDuration = QStringLiteral("preset");
        session->selectedDurationSeconds = minutes * 60;
        session->selectedMinutes = minutes;
        session->startDate = now.addSecs(-60LL * (minutesAgo + minutes));
        session->endDate = now.addSecs(-60LL * minutesAgo);
        session->state = QStringLiteral("completed");
        session->completionDate = session->endDate;
        session->updatedAt = now.addSecs(-60LL * minutesAgo);
        session->isCurrent = false;
        context().insert(session);
        EXPECT_TRUE(context().save().has_value());
        return session;
    }

    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<AppController> controller;
    std::shared_ptr<MainWindowController> window;
};

/// The one widget of type T called `name` under `root`; fails the test when
/// there is none or more than one.
template <class T = QWidget>
T* find(const QObject* root, const QString& name)
{
    const auto found = root->findChildren<T*>(name);
    EXPECT_EQ(found.size(), 1) << "widgets named " << name.toStdString();
    return found.isEmpty() ? nullptr : found.front();
}

/// The widgets the Tab key visits inside `page`, in order, starting from
/// `start` (outside the page, or its first stop) and pressing Tab until the
/// focus leaves the page or comes round again.
inline QList<QWidget*> tabStops(QWidget* start, QWidget* page)
{
    QList<QWidget*> stops;
    start->setFocus(Qt::TabFocusReason);
    QWidget* focused = start->window()->focusWidget();
    for (int step = 0; step < 200 && focused; ++step) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = focused->window()->focusWidget();
        if (!focused || !page->isAncestorOf(focused) || stops.contains(focused)) {
            break;
        }
        stops << focused;
    }
    return stops;
}

/// What assistive technology calls each of `stops`.
inline QStringList stopNames(const QList<QWidget*>& stops)
{
    QStringList names;
    for (QWidget* stop : stops) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(stop);
        names << (element ? element->text(QAccessible::Name) : QString());
    }
    return names;
}

inline void click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    button->click();
    QApplication::processEvents();
}

/// Presses `widget` the way assistive technology does.
inline void pressThroughAccessibility(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(element && element->actionInterface()) << widget->objectName().toStdString();
    ASSERT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << widget->objectName().toStdString();
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Qt's own buttons click a moment after the press, as they show it.
    // It may take its own page away as it does.
    if (QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(widget)) {
        ASSERT_TRUE(waitUntil([button] { return !button || !button->isDown(); }));
    }
    QApplication::processEvents();
}

}  // namespace lirva::test
