#include "Window/Views/PageColumn.hpp"

#include <QHBoxLayout>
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
    centring->addStretch(1);
    centring->addWidget(column, 100);
    centring->addStretch(1);

    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return {centring, column, stack};
}

}  // namespace lirva
