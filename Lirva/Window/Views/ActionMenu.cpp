/*
 * Marks chosen actions with a dynamic property and recolours their style option as the menu
 * prepares each item. The mark lives on the QAction, so the menu keeps no list of its own to
 * update when an action goes away.
 */
#include "Window/Views/ActionMenu.hpp"

#include "Window/Views/WindowStyle.hpp"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace lirva {
namespace {

const char* destructiveProperty = "isDestructive";

}  // namespace

ActionMenu::ActionMenu(QWidget* parent)
    : QMenu(parent)
{
}

QAction* ActionMenu::addDestructiveAction(const QString& title)
{
    QAction* action = addAction(title);
    action->setProperty(destructiveProperty, true);
    return action;
}

bool ActionMenu::isDestructive(const QAction* action)
{
    return action && action->property(destructiveProperty).toBool();
}

void ActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    // Runs first because it fills in the option's palette, which would overwrite the reds set
    // below.
    QMenu::initStyleOption(option, action);
    // A null action fails the first test, so isEnabled() is not reached on it. A disabled action
    // keeps its greyed colours.
    if (!isDestructive(action) || !action->isEnabled()) {
        return;
    }
    const QColor red = WindowStyle::color(option->palette, TextRole::destructive);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            option->palette.setColor(group, role, red);
        }
        // The light appearance's red text is dark enough for white text on
        // it in either appearance.
        option->palette.setColor(group, QPalette::Highlight, ColorPalette::redText(ColorPalette::Appearance::light));
        option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
}

}  // namespace lirva
