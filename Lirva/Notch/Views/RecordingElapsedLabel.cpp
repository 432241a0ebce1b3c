#include "Notch/Views/RecordingElapsedLabel.hpp"

#include "App/AppController.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace lirva {

RecordingElapsedLabel::RecordingElapsedLabel(AppController& appController, const QFont& font, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchRecordingBadge"));
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&appController.meetings(), &MeetingNotesController::elapsedSecondsChanged, this, [this] {
        setAccessibleName(text());
        updateGeometry();
        update();
    });
    setAccessibleName(text());
}

QString RecordingElapsedLabel::text() const
{
    return formatMeetingElapsedTime(m_appController ? double(m_appController->meetings().elapsedSeconds()) : 0.0);
}

QSize RecordingElapsedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {8 + 6 + metrics.horizontalAdvance(text()), std::max(8, metrics.height())};
}

void RecordingElapsedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorPalette::recordingRed(ColorPalette::Appearance::dark));
    painter.drawEllipse(QRectF(0, (height() - 8) / 2.0, 8, 8));
    painter.setPen(WindowStyle::color(palette(), TextRole::primary));
    painter.drawText(QRect(14, 0, width() - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace lirva
