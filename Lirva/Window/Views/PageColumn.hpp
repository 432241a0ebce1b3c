#pragma once

#include <QSizePolicy>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace lirva {

/// The content column of a main-window page: at most 560 points wide and
/// centred across the page, 28 points in from the page's edges.
struct PageColumn {
    /// Lays `page` out around a new column; the column's items stand
    /// `spacing` apart and it takes `verticalPolicy` in the page's height.
    static PageColumn install(QWidget* page, int spacing, QSizePolicy::Policy verticalPolicy);

    static constexpr int maximumWidth = 560;
    static constexpr int margin = 28;

    QHBoxLayout* centring;  ///< the page's own layout, holding the column
    QWidget* column;
    QVBoxLayout* stack;     ///< the column's layout, for the page's items
};

}  // namespace lirva
