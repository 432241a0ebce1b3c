/*
 * Stacks row widgets vertically without a QLayout, keeping each row's measured height. m_rows,
 * m_rowObjects and m_heights are parallel: one index means the same row in all three, so every
 * insertion or removal touches them together. Changes to the rows, to their size hints or to the
 * width end in layOut(), which places rows from a given index down and stores the total that
 * heightForWidth() answers with. The rows have to be children of this widget already, since
 * nothing here reparents them.
 */
#include "Window/Views/RowStack.hpp"

#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <unordered_map>

namespace lirva {

RowStack::RowStack(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and wrapping rows would
    // get a height that ignores the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RowStack::setRows(const std::vector<QWidget*>& rows)
{
    // Rows found again are taken out of the map, so what remains are the dropped ones, which are
    // hidden but not deleted. Going from A, B, C to C, D keeps C's height, gives D -1 for
    // unmeasured and hides A and B.
    std::unordered_map<QWidget*, int> known;
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        known.emplace(m_rows[index], m_heights[index]);
    }
    std::vector<int> heights;
    heights.reserve(rows.size());
    for (QWidget* row : rows) {
        const auto found = known.find(row);
        heights.push_back(found == known.end() ? -1 : found->second);
        if (found != known.end()) {
            known.erase(found);
        }
    }
    for (const auto& [row, height] : known) {
        row->hide();
    }
    m_rows = rows;
    m_rowObjects.assign(rows.begin(), rows.end());
    m_heights = std::move(heights);
    layOut(0);
    orderTabStops(0);
}

void RowStack::appendRows(const std::vector<QWidget*>& rows)
{
    const std::size_t first = m_rows.size();
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    m_rowObjects.insert(m_rowObjects.end(), rows.begin(), rows.end());
    // Existing heights stay and new rows get -1. layOut(first) needs the old ones to find its
    // start: after rows of 20 and 30, the next begins 50 below the top margin.
    m_heights.resize(m_rows.size(), -1);
    layOut(first);
    orderTabStops(first);
}

QSize RowStack::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), heightForWidth(width())};
}

QSize RowStack::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), 0};
}

int RowStack::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    int rowsHeight = 0;
    // At the width last laid out the stored total answers at once. Another width is measured row
    // by row without touching the stored heights, because a layout may only be probing.
    if (rowWidth(width) == m_measuredWidth) {
        rowsHeight = m_rowsHeight;
    } else {
        for (QWidget* row : m_rows) {
            rowsHeight += measure(row, rowWidth(width));
        }
    }
    return margins.top() + rowsHeight + margins.bottom();
}

bool RowStack::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // Some row's size hint changed: the kept heights tell which.
        layOut(0);
        break;
    case QEvent::ChildRemoved: {
        // A row deleted while placed may be half destroyed: only its address
        // as an object is compared.
        const QObject* child = static_cast<QChildEvent*>(event)->child();
        // Removing row 1 of four leaves row 0 in place and moves the later two up, so laying out
        // from the removed index is enough.
        if (const auto found = std::find(m_rowObjects.begin(), m_rowObjects.end(), child);
            found != m_rowObjects.end()) {
            const auto index = static_cast<std::ptrdiff_t>(found - m_rowObjects.begin());
            m_rowObjects.erase(found);
            m_rows.erase(m_rows.begin() + index);
            m_heights.erase(m_heights.begin() + index);
            layOut(static_cast<std::size_t>(index));
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void RowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Growing taller as rows arrive moves nothing; a new width measures all.
    if (rowWidth(width()) != m_measuredWidth) {
        layOut(0);
    }
}

int RowStack::rowWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return std::max(0, width - margins.left() - margins.right());
}

// A row without height-for-width, or one answering with a negative height, falls back to its size
// hint. The row's own limits win: a hint of 18 with a minimum height of 24 gives 24.
int RowStack::measure(QWidget* row, int width)
{
    int height = row->hasHeightForWidth() ? row->heightForWidth(width) : -1;
    if (height < 0) {
        height = row->sizeHint().height();
    }
    return std::clamp(height, row->minimumHeight(), row->maximumHeight());
}

void RowStack::orderTabStops(std::size_t first)
{
    // Rows come in any order (a new record is made last and shown first):
    // Tab follows the list, after the stops of the rows before `first`.
    QWidget* anchor = this;
    // Walks back from the row before `first` to the nearest one with a tab stop. If there is none,
    // or `first` is 0, the chain starts at the stack itself.
    for (std::size_t index = std::min(first, m_rows.size()); index > 0 && anchor == this; --index) {
        const QList<QWidget*> before = rowTabStops(m_rows[index - 1]);
        if (!before.isEmpty()) {
            anchor = before.back();
        }
    }
    QList<QWidget*> stops;
    for (std::size_t index = first; index < m_rows.size(); ++index) {
        stops << rowTabStops(m_rows[index]);
    }
    WindowStyle::chainTabOrderAfter(anchor, stops);
}

QList<QWidget*> RowStack::rowTabStops(QWidget* row)
{
    QList<QWidget*> stops = WindowStyle::tabStops(row);
    // The row's own stop goes ahead of the ones found inside it.
    if ((row->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
        stops.prepend(row);
    }
    return stops;
}

void RowStack::layOut(std::size_t first)
{
    const int width = rowWidth(this->width());
    if (width != m_measuredWidth) {
        // Every height was measured for another width.
        m_measuredWidth = width;
        first = 0;
        std::fill(m_heights.begin(), m_heights.end(), -1);
    }
    const QMargins margins = contentsMargins();
    int top = margins.top();
    // These rows keep their places, so their stored heights must be valid for this width; a
    // changed width has already reset `first` to 0, so no -1 is summed.
    for (std::size_t index = 0; index < first && index < m_rows.size(); ++index) {
        top += m_heights[index];
    }
    for (std::size_t index = first; index < m_rows.size(); ++index) {
        QWidget* row = m_rows[index];
        // Rows measure from their own cached layouts: asking again is cheap.
        m_heights[index] = measure(row, width);
        const QRect place(margins.left(), top, width, m_heights[index]);
        if (row->geometry() != place) {
            row->setGeometry(place);
        }
        if (row->isHidden()) {
            row->show();
        }
        top += m_heights[index];
    }
    const int rowsHeight = top - margins.top();
    // The parent is told only when the total changes: rows of 20 and 30 trading places still make
    // 50.
    if (rowsHeight != m_rowsHeight) {
        m_rowsHeight = rowsHeight;
        updateGeometry();
    }
}

}  // namespace lirva
