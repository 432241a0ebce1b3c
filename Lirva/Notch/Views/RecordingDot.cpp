/*
 * Paints a filled circle centred in its widget and tells the layout how much room it needs. The
 * size hint and the painting both read m_size, so setDiameter renews the two together.
 */
#include "Notch/Views/RecordingDot.hpp"

#include "Window/Views/ColorPalette.hpp"

#include <QPainter>

#include <cmath>

namespace lirva {

RecordingDot::RecordingDot(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("notchRecordingDot"));
    setAccessibleName(QStringLiteral("Recording meeting notes"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RecordingDot::setDiameter(qreal size)
{
    if (size != m_size) {
        m_size = size;
        updateGeometry();
        update();
    }
}

QSize RecordingDot::sizeHint() const
{
    // Rounded up so that the circle is not clipped: a diameter of 6.4 asks for 7 points, and
    // paintEvent centres the exact 6.4 in them.
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void RecordingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The notch is always dark.
    painter.setBrush(ColorPalette::recordingRed(ColorPalette::Appearance::dark));
    const QRectF area = rect();
    painter.drawEllipse(QRectF(area.center().x() - m_size / 2, area.center().y() - m_size / 2, m_size, m_size));
}

}  // namespace lirva
