/*
 * Fills and paints one clickable list line, and can take another meeting later without rebuilding
 * its widgets. The constructor lays out empty labels and a badge, then hands over to setMeeting,
 * which copies the meeting's current values into them; the waiting flag travels separately,
 * straight to the badge. Either change ends by composing the accessible name from what the labels
 * and badge then show, so they have to be filled first. The title, detail labels and badge let the
 * mouse through, so the button itself receives hover, press and click wherever they lie.
 */
#include "Meetings/Views/MeetingRow.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/MeetingListDate.hpp"
#include "Meetings/Views/MeetingStateBadge.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lirva {
namespace {

const QString separator = QStringLiteral("\u00B7");

QLabel* detailLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The call application's name is shown through such a label; plain text keeps markup in it
    // from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    WindowStyle::apply(label, TextStyle::caption, TextRole::secondary);
    return label;
}

void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

}  // namespace

MeetingRow::MeetingRow(std::shared_ptr<Meeting> meeting, const QDateTime& now, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("meetingRow"));
    // Qt repaints on enter and leave with this attribute, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    WindowStyle::makeTabStop(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    // The bottom pixel is the divider's.
    layout->setContentsMargins(6, 9, 6, 10);
    layout->setSpacing(12);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_title = new ElidedLabel(QString(), 1, this);
    m_title->setObjectName(QStringLiteral("meetingRowTitle"));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    WindowStyle::apply(m_title, TextStyle::body);
    column->addWidget(m_title);

    auto* details = new QHBoxLayout();
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    m_date = detailLabel(QString(), this);
    m_date->setObjectName(QStringLiteral("meetingRowDate"));
    m_duration = detailLabel(QString(), this);
    m_duration->setObjectName(QStringLiteral("meetingRowDuration"));
    m_sourceSeparator = detailLabel(separator, this);
    m_source = detailLabel(QString(), this);
    m_source->setObjectName(QStringLiteral("meetingRowSource"));
    details->addWidget(m_date);
    details->addWidget(detailLabel(separator, this));
    details->addWidget(m_duration);
    details->addWidget(m_sourceSeparator);
    details->addWidget(m_source);
    details->addStretch(1);
    column->addLayout(details);
    layout->addLayout(column, 1);

    // The state given here is a placeholder: setMeeting replaces it before the constructor
    // returns.
    m_badge = new MeetingStateBadge(MeetingState::failed, this);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_badge, 0, Qt::AlignVCenter);

    // Has to come last, since it writes to the labels and badge created above.
    setMeeting(std::move(meeting), now);
}

MeetingRow::~MeetingRow() = default;

// `meeting` must not be null: it is dereferenced at once. A meeting without a call application
// gets an empty source text with its separator hidden, so the line ends after the duration.
void MeetingRow::setMeeting(std::shared_ptr<Meeting> meeting, const QDateTime& now)
{
    m_meeting = std::move(meeting);
    const Meeting& shown = *m_meeting;
    if (m_title->text() != shown.title.get()) {
        m_title->setText(shown.title);
    }
    setTextIfChanged(m_date, meetingListDateText(shown.startedAt));
    setTextIfChanged(m_duration, formatMeetingElapsedTime(shown.duration(now)));
    const std::optional<QString>& source = shown.sourceAppName.get();
    setTextIfChanged(m_source, source.value_or(QString()));
    m_source->setVisible(source.has_value());
    m_sourceSeparator->setVisible(source.has_value());
    m_badge->setState(shown.state());
    updateAccessibleName();
}

void MeetingRow::setWaiting(bool waiting)
{
    if (waiting == m_badge->isWaiting()) {
        return;
    }
    m_badge->setWaiting(waiting);
    updateAccessibleName();
}

void MeetingRow::updateAccessibleName()
{
    // Read as one element: title, details and state.
    setAccessibleName(QStringLiteral("%1, %2, %3").arg(m_meeting->title.get(), detailsText(), m_badge->text()));
}

// Texts D, T and A come out as "D · T · A", or "D · T" without an application. The meeting is
// asked rather than the source label's visibility, because isVisible() is also false while the row
// itself is off screen.
QString MeetingRow::detailsText() const
{
    QStringList parts{m_date->text(), m_duration->text()};
    if (m_meeting && m_meeting->sourceAppName.get()) {
        parts << m_source->text();
    }
    return parts.join(QStringLiteral(" ") + separator + QStringLiteral(" "));
}

QSize MeetingRow::sizeHint() const
{
    return layout()->sizeHint();
}

// In a row 50 pixels high the highlight and the focus ring span y 2 to 47 and the divider fills 49
// to 50, so they never touch. isDown() is tested besides the mouse because a press from the
// keyboard highlights the row too.
void MeetingRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -3), 8, 8);
        painter.fillPath(hover, ColorPalette::primary(palette(), isDown() ? 0.06 : 0.035));
    }
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintFocusRing(painter, QRectF(rect()).adjusted(1, 2, -1, -3), 8, ColorPalette::appearance(palette()));
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), ColorPalette::primary(palette(), 0.08));
}

}  // namespace lirva
