#include "Window/Views/PageColumn.hpp"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace lirva {

PageColumn PageColumn::install(QWidget* page, int spacing, QSizePolicy::Policy verticalPolicy)
{
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(margin, margin, margin, margin);
    centring->setSpacing(0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maximumWidth);
    column->setSizePolicy(QSizePolicy::Expanding, verticalPolicy);
    // The column wants all the width; the space on its sides only takes
    // what is left once the column is at its widest, so that a narrower
    // column stands at the margin on every page alike (space shared out by
    // stretch would move it in by a few points).
    centring->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    centring->addWidget(column);
    centring->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return {centring, column, stack};
}

}  // namespace lirva
