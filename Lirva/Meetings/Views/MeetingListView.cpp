#include "Meetings/Views/MeetingListView.hpp"

#include "Meetings/Views/MeetingRow.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_map>

namespace lirva {
namespace {

// Meetings read beyond each end of the range in view, so that scrolling a
// little reads nothing.
constexpr qint64 readAhead = 40;

FetchDescriptor<Meeting> newestFirst()
{
    FetchDescriptor<Meeting> descriptor;
    descriptor.sortBy = {{QStringLiteral("startedAt"), false}};
    return descriptor;
}

}  // namespace

MeetingListView::MeetingListView(ModelContext& context, std::function<QDateTime()> now, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_context(context)
    , m_now(std::move(now))
{
    setObjectName(QStringLiteral("meetingsList"));
    // Announced as the list it is. The rows are the Tab stops, in list
    // order; Tab and the arrow keys go on from the last row shown to the
    // next meeting, and the page keys scroll the rows.
    setAccessibleName(QStringLiteral("Meetings"));
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    WindowStyle::styleScrollArea(this);
    viewport()->setAutoFillBackground(false);

    context.observeChanges<Meeting>(this, [this] { reload(); });
    reload();
}

MeetingListView::~MeetingListView() = default;

std::vector<MeetingRow*> MeetingListView::rows() const
{
    std::vector<MeetingRow*> rows;
    rows.reserve(m_shown.size());
    for (const ShownRow& shown : m_shown) {
        rows.push_back(shown.row);
    }
    return rows;
}

void MeetingListView::reload()
{
    // What was read before describes the store before this change.
    m_window.clear();
    m_windowStart = 0;
    if (auto count = m_context.fetchCount(newestFirst())) {
        m_count = *count;
        m_readError.reset();
    } else {
        m_count = 0;
        m_readError = count.error();
    }
    updateScrollRange();
    layOutRows(true);
}

void MeetingListView::refreshDurations()
{
    const QDateTime now = m_now();
    for (const ShownRow& shown : m_shown) {
        shown.row->setMeeting(shown.row->meeting(), now);
    }
}

bool MeetingListView::readWindow(qint64 first, qint64 last)
{
    const qint64 windowEnd = m_windowStart + static_cast<qint64>(m_window.size());
    if (first >= m_windowStart && last < windowEnd) {
        return true;
    }
    auto descriptor = newestFirst();
    const qint64 start = std::max<qint64>(0, first - readAhead);
    descriptor.fetchOffset = static_cast<qsizetype>(start);
    descriptor.fetchLimit = static_cast<qsizetype>(last - start + 1 + readAhead);
    auto fetched = m_context.fetch(descriptor);
    if (!fetched) {
        m_readError = fetched.error();
        m_window.clear();
        return false;
    }
    m_windowStart = start;
    m_window = std::move(*fetched);
    return true;
}

std::shared_ptr<Meeting> MeetingListView::meetingAt(qint64 index)
{
    if (!readWindow(index, index)) {
        return nullptr;
    }
    const qint64 offset = index - m_windowStart;
    return offset < static_cast<qint64>(m_window.size()) ? m_window[static_cast<std::size_t>(offset)] : nullptr;
}

void MeetingListView::measureRowHeight()
{
    if (m_rowHeight > 0 || m_count == 0) {
        return;
    }
    // Every row is one line of title over one line of details, so the
    // first one measures them all.
    const std::shared_ptr<Meeting> first = meetingAt(0);
    if (!first) {
        return;
    }
    MeetingRow* row = makeRow(first);
    m_rowHeight = std::max(1, row->sizeHint().height());
    row->hide();
    m_spare.push_back(row);
}

void MeetingListView::updateScrollRange()
{
    measureRowHeight();
    QScrollBar* bar = verticalScrollBar();
    const qint64 contentHeight = m_count * m_rowHeight;
    const int viewHeight = viewport()->height();
    bar->setRange(0, static_cast<int>(std::clamp<qint64>(contentHeight - viewHeight, 0, INT_MAX)));
    bar->setPageStep(std::max(1, viewHeight));
    bar->setSingleStep(std::max(1, m_rowHeight / 2));
}

void MeetingListView::layOutRows(bool redraw)
{
    measureRowHeight();
    std::vector<ShownRow> next;
    if (m_count > 0 && m_rowHeight > 0) {
        const int top = verticalScrollBar()->value();
        const qint64 first = std::min<qint64>(top / m_rowHeight, m_count - 1);
        const qint64 last = std::min<qint64>(m_count - 1, (top + std::max(1, viewport()->height()) - 1) / m_rowHeight);

        // A row that keeps its index keeps its texts; the others show the
        // meetings that came into view.
        std::unordered_map<qint64, MeetingRow*> byIndex;
        for (const ShownRow& shown : m_shown) {
            if (shown.index >= first && shown.index <= last) {
                byIndex.emplace(shown.index, shown.row);
            } else {
                m_spare.push_back(shown.row);
            }
        }
        const QDateTime now = m_now();
        const int width = viewport()->width();
        for (qint64 index = first; index <= last; ++index) {
            const std::shared_ptr<Meeting> meeting = meetingAt(index);
            if (!meeting) {
                // The read failed: the rows go until a read succeeds.
                for (const ShownRow& shown : next) {
                    m_spare.push_back(shown.row);
                }
                next.clear();
                break;
            }
            MeetingRow* row = nullptr;
            if (auto found = byIndex.find(index); found != byIndex.end()) {
                row = found->second;
                byIndex.erase(found);
                if (redraw || row->meeting() != meeting) {
                    row->setMeeting(meeting, now);
                }
            } else if (!m_spare.empty()) {
                row = m_spare.back();
                m_spare.pop_back();
                row->setMeeting(meeting, now);
            } else {
                row = makeRow(meeting);
            }
            row->setWaiting(m_waitingMeetings.contains(meeting->id.get()));
            row->setGeometry(0, static_cast<int>(index * m_rowHeight - top), width, m_rowHeight);
            row->show();
            next.push_back({row, index});
        }
        for (auto& [index, row] : byIndex) {
            m_spare.push_back(row);
        }
    } else {
        for (const ShownRow& shown : m_shown) {
            m_spare.push_back(shown.row);
        }
    }
    // A row that held the keyboard and leaves the view hands it to the row
    // shown nearest to its place, so the keyboard stays in the list: the
    // last meeting deleted hands it to the one before it. The window's own
    // keyboard counts, for a window that a dialog holds the keyboard of.
    const QWidget* focused = window()->focusWidget();
    const auto spareHasFocus = std::find_if(m_spare.begin(), m_spare.end(), [focused](MeetingRow* row) {
        return row == focused;
    });
    if (spareHasFocus != m_spare.end() && !next.empty()) {
        const auto left = std::find_if(m_shown.begin(), m_shown.end(),
                                       [row = *spareHasFocus](const ShownRow& shown) { return shown.row == row; });
        const qint64 place = left != m_shown.end() ? left->index : next.front().index;
        const auto closer = [place](const ShownRow& a, const ShownRow& b) {
            return std::abs(a.index - place) < std::abs(b.index - place);
        };
        const ShownRow& nearest = *std::min_element(next.begin(), next.end(), closer);
        nearest.row->setFocus(Qt::OtherFocusReason);
    }
    // Rows out of view wait hidden for the next range.
    for (MeetingRow* row : m_spare) {
        row->hide();
    }
    m_shown = std::move(next);
    QList<QWidget*> order;
    for (const ShownRow& shown : m_shown) {
        order << shown.row;
    }
    WindowStyle::chainTabOrderAfter(this, order);
}

bool MeetingListView::focusNextPrevChild(bool next)
{
    const auto focused = std::find_if(m_shown.begin(), m_shown.end(),
                                      [](const ShownRow& shown) { return shown.row->hasFocus(); });
    if (focused == m_shown.end() || m_rowHeight <= 0) {
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    const qint64 target = focused->index + (next ? 1 : -1);
    if (target < 0 || target >= m_count) {
        // Past the first or last meeting: on to the controls around the list.
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    showIndex(target);
    for (const ShownRow& shown : m_shown) {
        if (shown.index == target) {
            shown.row->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

std::optional<qint64> MeetingListView::indexOf(const std::shared_ptr<Meeting>& meeting)
{
    if (!meeting || meeting->isDeleted()) {
        return std::nullopt;
    }
    // Every meeting that started later stands before it; those that started
    // at the same moment follow in the list's own order.
    FetchDescriptor<Meeting> later;
    later.predicate = Predicate::greater(QStringLiteral("startedAt"), meeting->startedAt.get());
    const auto before = m_context.fetchCount(later);
    if (!before) {
        return std::nullopt;
    }
    for (qint64 index = *before; index < m_count; ++index) {
        const std::shared_ptr<Meeting> listed = meetingAt(index);
        if (listed == meeting) {
            return index;
        }
        if (!listed || listed->startedAt.get() != meeting->startedAt.get()) {
            break;
        }
    }
    return std::nullopt;
}

MeetingRow* MeetingListView::rowAt(qint64 index)
{
    if (m_count <= 0) {
        return nullptr;
    }
    index = std::clamp<qint64>(index, 0, m_count - 1);
    showIndex(index);
    for (const ShownRow& shown : m_shown) {
        if (shown.index == index) {
            return shown.row;
        }
    }
    return nullptr;
}

void MeetingListView::showIndex(qint64 index)
{
    // Scrolling lays the rows out again for the new range.
    QScrollBar* bar = verticalScrollBar();
    const qint64 top = index * m_rowHeight;
    const qint64 bottom = top + m_rowHeight;
    if (top < bar->value()) {
        bar->setValue(static_cast<int>(top));
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(static_cast<int>(std::min<qint64>(bottom - viewport()->height(), top)));
    }
}

void MeetingListView::setWaitingMeetings(const QSet<QUuid>& meetingIDs)
{
    m_waitingMeetings = meetingIDs;
    for (const ShownRow& shown : m_shown) {
        shown.row->setWaiting(m_waitingMeetings.contains(shown.row->meeting()->id.get()));
    }
}

MeetingRow* MeetingListView::makeRow(const std::shared_ptr<Meeting>& meeting)
{
    auto* row = new MeetingRow(meeting, m_now(), viewport());
    connect(row, &QAbstractButton::clicked, this, [this, row] {
        if (row->meeting()) {
            emit meetingClicked(row->meeting());
        }
    });
    return row;
}

void MeetingListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layOutRows(false);
}

void MeetingListView::scrollContentsBy(int, int)
{
    layOutRows(false);
}

void MeetingListView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Rows are measured again in the new type.
        m_rowHeight = 0;
        updateScrollRange();
        layOutRows(false);
    }
}

}  // namespace lirva
