/*
 * Paints a rounded card behind a single content widget, which a layout keeps inside the padding.
 * Replacing the content detaches the old widget at once but deletes it only later, from the event
 * loop.
 */
#include "Window/Views/SurfaceCard.hpp"

#include "Window/Views/ColorPalette.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lirva {

SurfaceCard::SurfaceCard(QWidget* content, QWidget* parent, int padding)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content) {
        setContent(content);
    }
}

// Null empties the card.
void SurfaceCard::setContent(QWidget* content)
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        // The content may be in the middle of handling its own click.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
    }
}

void SurfaceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 14, 14);
    painter.fillPath(shape, ColorPalette::primary(palette(), 0.045));
    painter.setPen(QPen(ColorPalette::primary(palette(), 0.08), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(shape);
}

}  // namespace lirva
