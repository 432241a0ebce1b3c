/*
 * Draws a short state label on a tinted capsule that is sized to the label. The state and the
 * waiting flag are stored independently; text() and color() combine them, waiting taking
 * precedence, and painting, measuring and the accessible name work from those results. Each setter
 * notes the label before its change and passes it to relabel, which decides whether the layout has
 * to hear of it. A state set while waiting is therefore kept, and appears when the waiting ends.
 */
#include "Meetings/Views/MeetingStateBadge.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace lirva {
namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 3;

}  // namespace

MeetingStateBadge::MeetingStateBadge(MeetingState state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("meetingStateBadge"));
    setFont(WindowStyle::font(TextStyle::caption2, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

const QString MeetingStateBadge::waitingLabel = QStringLiteral("Waiting");

void MeetingStateBadge::setState(MeetingState state)
{
    if (state == m_state) {
        return;
    }
    // Taken before the assignment, because text() is computed from the fields and relabel needs
    // the old label to compare with.
    const QString before = text();
    m_state = state;
    relabel(before);
}

void MeetingStateBadge::setWaiting(bool waiting)
{
    if (waiting == m_isWaiting) {
        return;
    }
    const QString before = text();
    m_isWaiting = waiting;
    relabel(before);
}

// The width depends on the label alone, so the layout is asked again only when that changed. Going
// from finishingTranscript to generatingNotes keeps "Processing" and the size; any state change
// while waiting keeps "Waiting".
void MeetingStateBadge::relabel(const QString& before)
{
    setAccessibleName(text());
    if (text() != before) {
        updateGeometry();
    }
    update();
}

QString MeetingStateBadge::text() const
{
    return m_isWaiting ? waitingLabel : label(m_state);
}

QColor MeetingStateBadge::color() const
{
    // Waiting is work still under way, not a failure.
    return m_isWaiting ? color(MeetingState::finishingTranscript, palette()) : color(m_state, palette());
}

QString MeetingStateBadge::label(MeetingState state)
{
    switch (state) {
    case MeetingState::recording:
        return QStringLiteral("Recording");
    case MeetingState::finishingTranscript:
    case MeetingState::generatingNotes:
        return QStringLiteral("Processing");
    case MeetingState::ready:
        return QStringLiteral("Ready");
    case MeetingState::transcriptOnly:
        return QStringLiteral("Transcript only");
    case MeetingState::failed:
        return QStringLiteral("Failed");
    }
    // Reached only by a value outside the listed states. Leaving out a default case lets a
    // compiler that checks enum switches point out a state added later.
    return QStringLiteral("Failed");
}

QColor MeetingStateBadge::color(MeetingState state, const QPalette& palette)
{
    const ColorPalette::Appearance appearance = ColorPalette::appearance(palette);
    // Text colours: the label reads on its own tint too.
    switch (state) {
    case MeetingState::recording:
    case MeetingState::failed:
        return ColorPalette::redText(appearance);
    case MeetingState::finishingTranscript:
    case MeetingState::generatingNotes:
        return ColorPalette::orangeText(appearance);
    case MeetingState::ready:
        return ColorPalette::accentText(appearance);
    case MeetingState::transcriptOnly:
        return WindowStyle::color(palette, TextRole::secondary);
    }
    return ColorPalette::redText(appearance);
}

// A label 40 wide in a font 12 high gives 40 + 16 = 56 by 12 + 6 = 18.
QSize MeetingStateBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void MeetingStateBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = color();
    QColor fill = foreground;
    // Scales the colour's own alpha, so a text colour at 0.6 gives a fill at 0.09 and stays
    // fainter than its label.
    fill.setAlphaF(foreground.alphaF() * 0.15f);
    const QRectF capsule = QRectF(rect());
    QPainterPath shape;
    // A radius of half the height makes the ends half circles: 9 for a badge 18 high.
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(shape, fill);
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// The size hint is measured with the font, so a new font has to reach the layout as well.
void MeetingStateBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
}

}  // namespace lirva
