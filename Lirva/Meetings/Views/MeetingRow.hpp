#pragma once

#include <QAbstractButton>
#include <QDateTime>

#include <memory>

class QLabel;

namespace lirva {

class ElidedLabel;
class Meeting;
class MeetingStateBadge;

/// One meeting's line in the Meetings list, clicked as a whole: its title,
/// the details line (start date · duration, and · the call application when
/// there is one) and its state badge at the end. A divider runs along its
/// bottom edge.
class MeetingRow : public QAbstractButton {
    Q_OBJECT

public:
    /// `now` ends the duration of a meeting still recording.
    MeetingRow(std::shared_ptr<Meeting> meeting, const QDateTime& now, QWidget* parent = nullptr);
    ~MeetingRow() override;

    const std::shared_ptr<Meeting>& meeting() const { return m_meeting; }
    /// Shows `meeting` (another one, or the current values of the same),
    /// changing only the texts that differ.
    void setMeeting(std::shared_ptr<Meeting> meeting, const QDateTime& now);
    /// The meeting waits to be saved: its badge says so.
    void setWaiting(bool waiting);

    ElidedLabel* titleLabel() const { return m_title; }
    QLabel* dateLabel() const { return m_date; }
    QLabel* durationLabel() const { return m_duration; }
    /// Hidden for a meeting without a call application, with its separator.
    QLabel* sourceLabel() const { return m_source; }
    MeetingStateBadge* badge() const { return m_badge; }
    /// The details line as shown, the parts joined by " · ".
    QString detailsText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleName();

    std::shared_ptr<Meeting> m_meeting;
    ElidedLabel* m_title;
    QLabel* m_date;
    QLabel* m_duration;
    QLabel* m_sourceSeparator;
    QLabel* m_source;
    MeetingStateBadge* m_badge;
};

}  // namespace lirva
