/*
 * Shows a meeting's elapsed time beside a dot and shrinks both together when the widget is
 * narrower than they are. A change of the elapsed seconds runs refresh, which stores the text;
 * scale derives one factor from the text's natural width and the current width, and placeDot and
 * paintEvent both apply it, so dot and digits stay in proportion.
 */
#include "Notch/Views/RecordingElapsedLabel.hpp"

#include "App/AppController.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Notch/Views/RecordingDot.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lirva {

RecordingElapsedLabel::RecordingElapsedLabel(AppController& appController, const QFont& font, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_dot = new RecordingDot(dotSize, this);
    connect(&appController.meetings(), &MeetingNotesController::elapsedSecondsChanged, this,
            &RecordingElapsedLabel::refresh);
    // The dot has to exist by now, because refresh goes on to placeDot.
    refresh();
}

QString RecordingElapsedLabel::text() const
{
    return m_text;
}

void RecordingElapsedLabel::refresh()
{
    const QString text =
        formatMeetingElapsedTime(m_appController ? double(m_appController->meetings().elapsedSeconds()) : 0.0);
    setAccessibleName(text);
    if (text == m_text) {
        return;
    }
    // Digits take cells of one width: only a longer or shorter text changes
    // the label's width.
    const bool widthChanged = text.size() != m_text.size();
    m_text = text;
    if (widthChanged) {
        updateGeometry();
    }
    // A longer or shorter text can change the factor while the widget keeps its width, so the dot
    // is placed again here and not only on a resize.
    placeDot();
    update();
}

void RecordingElapsedLabel::setMinimumScale(qreal scale)
{
    // The floor of 0.1 keeps the factor above zero, since paintEvent divides by it.
    m_minimumScale = std::clamp<qreal>(scale, 0.1, 1);
    updateGeometry();
    placeDot();
    update();
}

qreal RecordingElapsedLabel::naturalWidth() const
{
    return dotSize + spacing + tabularDigits::width(font(), m_text);
}

qreal RecordingElapsedLabel::scale() const
{
    const qreal natural = naturalWidth();
    if (width() >= natural || natural <= 0) {
        return 1;
    }
    // With a natural width of 60 and a minimum of 0.8, 54 points give 0.9; 30 points would give
    // 0.5 and are held at 0.8.
    return std::max(m_minimumScale, width() / natural);
}

QSize RecordingElapsedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(naturalWidth())),
            static_cast<int>(std::ceil(std::max<qreal>(dotSize, metrics.height())))};
}

QSize RecordingElapsedLabel::minimumSizeHint() const
{
    const QSize natural = sizeHint();
    return {static_cast<int>(std::ceil(naturalWidth() * m_minimumScale)), natural.height()};
}

void RecordingElapsedLabel::placeDot()
{
    const qreal factor = scale();
    const qreal side = dotSize * factor;
    m_dot->setDiameter(side);
    const int whole = static_cast<int>(std::ceil(side));
    m_dot->setGeometry(0, static_cast<int>(std::lround((height() - whole) / 2.0)), whole, whole);
}

void RecordingElapsedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeDot();
}

void RecordingElapsedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(WindowStyle::color(palette(), TextRole::primary));
    // A shrunk label is the same label drawn smaller, by exactly the factor;
    // what still does not fit at the smallest size is cut with an ellipsis.
    const qreal factor = scale();
    const qreal left = (dotSize + spacing) * factor;
    painter.translate(left, height() / 2.0);
    painter.scale(factor, factor);
    // The painter is already scaled, so the room left is converted to unscaled units: 52 points at
    // 0.8 leave 52 - 11.2 = 40.8, which is 51 for the text. The half point added below keeps a
    // rounding error from eliding a text that just fits.
    const qreal available = std::max<qreal>(width() - left, 0) / factor;
    const QString shown = tabularDigits::elided(font(), m_text, available + 0.5);
    tabularDigits::draw(painter, font(), QPointF(0, -tabularDigits::lineHeight(font()) / 2), shown);
}

}  // namespace lirva
