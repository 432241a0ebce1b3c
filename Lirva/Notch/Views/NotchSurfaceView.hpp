#pragma once

#include "Notch/NotchPresentation.hpp"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lirva {

class AppController;
class NotchPanelLayoutModel;

/// The content of the notch panel: a black surface, attached to the top edge
/// with flared corners or floating as a card, showing what the application's
/// presentation asks for. For now that is the clickable idle and compact
/// surfaces and the capture-saved confirmation.
class NotchSurfaceView : public QWidget {
    Q_OBJECT

public:
    NotchSurfaceView(AppController& appController, NotchPanelLayoutModel& layoutModel, QWidget* parent = nullptr);

    /// The radius of the lower corners for the current style and presentation.
    qreal bottomCornerRadius() const;
    /// The surface's outline in this view's coordinates.
    QPainterPath outline() const;
    QPainterPath outline(const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layOutContent();
    NotchPresentation presentation() const;

    QPointer<AppController> m_appController;
    NotchPanelLayoutModel& m_layoutModel;
    QPushButton* m_expandButton = nullptr;
    QLabel* m_savedLabel = nullptr;
};

}  // namespace lirva
