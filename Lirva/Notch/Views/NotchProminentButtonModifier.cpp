/*
 * Makes a button prominent and copies its palette's active colours over the inactive ones, so it
 * looks the same whether or not its window is active.
 */
#include "Notch/Views/NotchProminentButtonModifier.hpp"

#include "Window/Views/WindowButton.hpp"

#include <QPalette>

namespace lirva {

void NotchProminentButtonModifier::apply(WindowButton* button)
{
    button->setKind(WindowButton::Kind::prominent);
    button->setProperty("notchProminent", true);
    keepActiveAppearance(button);
}

// The colours are copied as they are now, so a later palette change needs another call.
void NotchProminentButtonModifier::keepActiveAppearance(QWidget* widget)
{
    QPalette palette = widget->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        palette.setColor(QPalette::Inactive, colorRole, palette.color(QPalette::Active, colorRole));
    }
    widget->setPalette(palette);
}

}  // namespace lirva
