#pragma once

#include <QWidget>

#include <vector>

namespace lirva {

/// A column of rows of varying height, for long lists in a scroll area.
/// Each row's height is measured for the width and kept, so adding rows
/// costs what the new rows cost, and a new order only moves the rows whose
/// place changed. A row that changes its size hint is measured again.
/// Rows are children of the stack; the stack places and shows them, and
/// Tab visits their controls in list order.
class RowStack : public QWidget {
    Q_OBJECT

public:
    explicit RowStack(QWidget* parent = nullptr);

    /// The rows in list order.
    const std::vector<QWidget*>& rows() const { return m_rows; }
    /// Places `rows` in this order. Rows left out stay children, hidden;
    /// their owner deletes or reuses them.
    void setRows(const std::vector<QWidget*>& rows);
    /// Places `rows` after the last row.
    void appendRows(const std::vector<QWidget*>& rows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth(int width) const;
    static int measure(QWidget* row, int width);
    /// Measures rows from `first` on (all rows when the width changed),
    /// places those whose place or height changed and shows them.
    void layOut(std::size_t first);
    /// Puts the Tab stops of the rows from `first` on in list order.
    void orderTabStops(std::size_t first);
    /// A row's Tab stops: the row, when it is one, then its controls.
    static QList<QWidget*> rowTabStops(QWidget* row);

    std::vector<QWidget*> m_rows;
    /// The same rows as objects, to know them again while they are deleted.
    std::vector<const QObject*> m_rowObjects;
    std::vector<int> m_heights;
    int m_measuredWidth = -1;
    int m_rowsHeight = 0;
};

}  // namespace lirva
