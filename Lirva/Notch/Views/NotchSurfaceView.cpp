#include "Notch/Views/NotchSurfaceView.hpp"

#include "App/AppController.hpp"
#include "Notch/NotchPanelLayoutModel.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace lirva {
namespace {

QString expandTargetName(NotchPresentation presentation)
{
    switch (presentation) {
    case NotchPresentation::compactRecording:
        return QStringLiteral("notchCompactRecording");
    case NotchPresentation::compactFocus:
        return QStringLiteral("notchCompactFocus");
    case NotchPresentation::compactMedia:
        return QStringLiteral("notchCompactMedia");
    default:
        return QStringLiteral("notchIdleSurface");
    }
}

}  // namespace

NotchSurfaceView::NotchSurfaceView(AppController& appController, NotchPanelLayoutModel& layoutModel, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
    , m_layoutModel(layoutModel)
{
    setObjectName(QStringLiteral("notchSurface"));
    setAttribute(Qt::WA_TranslucentBackground);

    // A clear button over the whole surface: the idle strip and the compact
    // surfaces open the notch when clicked.
    m_expandButton = new QPushButton(this);
    m_expandButton->setFlat(true);
    m_expandButton->setFocusPolicy(Qt::NoFocus);
    m_expandButton->setCursor(Qt::PointingHandCursor);
    m_expandButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    m_expandButton->setAccessibleName(QStringLiteral("Expand Lirva"));
    connect(m_expandButton, &QPushButton::clicked, this, [this] {
        if (m_appController) {
            m_appController->expandNotch(true);
        }
    });

    m_savedLabel = new QLabel(this);
    m_savedLabel->setObjectName(QStringLiteral("notchCaptureSaved"));
    m_savedLabel->setProperty("symbolName", QStringLiteral("checkmark.circle.fill"));
    m_savedLabel->setAlignment(Qt::AlignCenter);
    m_savedLabel->setStyleSheet(QStringLiteral("QLabel { color: white; }"));

    connect(&appController, &AppController::notchPresentationChanged, this, &NotchSurfaceView::refresh);
    connect(&appController, &AppController::captureSavedChanged, this, &NotchSurfaceView::refresh);
    for (auto signal : {&NotchPanelLayoutModel::bandHeightChanged, &NotchPanelLayoutModel::usesNotchWingsChanged,
                        &NotchPanelLayoutModel::renderStyleChanged, &NotchPanelLayoutModel::flareRadiusChanged}) {
        connect(&layoutModel, signal, this, &NotchSurfaceView::refresh);
    }
    refresh();
}

NotchPresentation NotchSurfaceView::presentation() const
{
    return m_appController ? m_appController->notchPresentation() : NotchPresentation::idleTarget;
}

void NotchSurfaceView::refresh()
{
    const NotchPresentation shown = presentation();
    const bool opensOnClick = !isExpanded(shown);
    m_expandButton->setVisible(opensOnClick);
    m_expandButton->setObjectName(expandTargetName(shown));

    const bool saved = shown == NotchPresentation::captureSaved;
    m_savedLabel->setVisible(saved);
    if (saved && m_appController) {
        const QString message = m_appController->captureSavedMessage();
        m_savedLabel->setText(QStringLiteral("\u2714  ") + message);
        m_savedLabel->setAccessibleName(message);
    }
    layOutContent();
    update();
}

void NotchSurfaceView::layOutContent()
{
    const int flare = qRound(m_layoutModel.flareRadius());
    const int band = qRound(m_layoutModel.bandHeight());
    m_expandButton->setGeometry(rect());
    m_savedLabel->setGeometry(rect().adjusted(flare + 20, band + 20, -flare - 20, -20));
}

void NotchSurfaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutContent();
}

qreal NotchSurfaceView::bottomCornerRadius() const
{
    if (m_layoutModel.renderStyle().isFloatingCard()) {
        return 14;
    }
    return isExpanded(presentation()) ? 22 : 10;
}

QPainterPath NotchSurfaceView::outline() const
{
    return outline(rect());
}

QPainterPath NotchSurfaceView::outline(const QRectF& bounds) const
{
    qreal radius = std::min({bottomCornerRadius(), bounds.width() / 2, bounds.height() / 2});
    QPainterPath path;
    if (m_layoutModel.renderStyle().isFloatingCard()) {
        path.addRoundedRect(bounds, radius, radius);
        return path;
    }
    // Hanging from the top edge: the top is wider than the body by the flare
    // on each side, meeting it in concave curves.
    const qreal flare = std::clamp<qreal>(m_layoutModel.flareRadius(), 0, std::min(bounds.width() / 2, bounds.height()));
    const qreal left = bounds.left() + flare;
    const qreal right = bounds.right() - flare;
    radius = std::min({radius, (right - left) / 2});
    path.moveTo(bounds.left(), bounds.top());
    path.lineTo(bounds.right(), bounds.top());
    path.quadTo(QPointF(right, bounds.top()), QPointF(right, bounds.top() + flare));
    path.lineTo(right, bounds.bottom() - radius);
    path.quadTo(QPointF(right, bounds.bottom()), QPointF(right - radius, bounds.bottom()));
    path.lineTo(left + radius, bounds.bottom());
    path.quadTo(QPointF(left, bounds.bottom()), QPointF(left, bounds.bottom() - radius));
    path.lineTo(left, bounds.top() + flare);
    path.quadTo(QPointF(left, bounds.top()), QPointF(bounds.left(), bounds.top()));
    path.closeSubpath();
    return path;
}

void NotchSurfaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    painter.fillPath(path, Qt::black);
    if (m_layoutModel.renderStyle().isFloatingCard()) {
        // A floating card stands apart from what lies below: without a
        // compositor to draw a window shadow, a faint edge does it.
        painter.strokePath(outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), QColor(255, 255, 255, 56));
    }
}

}  // namespace lirva
