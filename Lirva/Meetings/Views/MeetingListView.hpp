#pragma once

#include "Meetings/Meeting.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva {

class MeetingRow;

/// Every stored meeting, newest first, as a scrolling column of rows. Only
/// the rows on screen exist: the list counts the meetings, reads the ones
/// around the shown range a window at a time, and moves its few rows to the
/// range as it scrolls. It follows the store by itself: after a save of
/// meetings it counts and reads again and redraws the rows it shows.
class MeetingListView : public QAbstractScrollArea {
    Q_OBJECT

public:
    /// `now` ends the duration of a meeting still recording.
    MeetingListView(ModelContext& context, std::function<QDateTime()> now, QWidget* parent = nullptr);
    ~MeetingListView() override;

    /// How many meetings the list holds, as last counted.
    qint64 meetingCount() const { return m_count; }
    /// The failure of the last count or read, if it failed.
    const std::optional<ObjectStoreError>& readError() const { return m_readError; }
    /// The rows made, in list order from the first one on screen.
    std::vector<MeetingRow*> rows() const;
    /// The height of one row, divider included (0 before the first row).
    int rowHeight() const { return m_rowHeight; }

    /// Counts and reads the meetings again and redraws the rows shown.
    void reload();
    /// Shows the durations again, for the meeting still recording.
    void refreshDurations();
    /// The meetings waiting to be saved, which their rows show.
    void setWaitingMeetings(const QSet<QUuid>& meetingIDs);

    /// Where `meeting` stands in the list (newest first), or none when it is
    /// not listed or the store cannot be read.
    std::optional<qint64> indexOf(const std::shared_ptr<Meeting>& meeting);
    /// The row at `index`, or at the last meeting when the list is shorter,
    /// brought into view; none while the list is empty.
    MeetingRow* rowAt(qint64 index);

signals:
    void meetingClicked(const std::shared_ptr<Meeting>& meeting);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    /// From a row to the meeting after or before it, brought into view.
    bool focusNextPrevChild(bool next) override;

private:
    struct ShownRow {
        MeetingRow* row = nullptr;
        qint64 index = -1;
    };

    /// The meeting at `index`, read with its window when it is not held.
    std::shared_ptr<Meeting> meetingAt(qint64 index);
    bool readWindow(qint64 first, qint64 last);
    void measureRowHeight();
    void updateScrollRange();
    /// Puts rows on the indexes in view; `redraw` shows the records' values
    /// again also on rows that keep their index.
    void layOutRows(bool redraw);
    MeetingRow* makeRow(const std::shared_ptr<Meeting>& meeting);
    /// Scrolls the row of `index` fully into view.
    void showIndex(qint64 index);

    ModelContext& m_context;
    std::function<QDateTime()> m_now;
    qint64 m_count = 0;
    std::optional<ObjectStoreError> m_readError;
    /// The meetings read last, from `m_windowStart` on.
    qint64 m_windowStart = 0;
    std::vector<std::shared_ptr<Meeting>> m_window;
    int m_rowHeight = 0;
    std::vector<ShownRow> m_shown;
    QSet<QUuid> m_waitingMeetings;
    std::vector<MeetingRow*> m_spare;
};

}  // namespace lirva
