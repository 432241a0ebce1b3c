#pragma once

#include "Notch/NotchPresentation.hpp"
#include "Notch/Views/NotchSurfaceShape.hpp"

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace lirva {

class AppController;
class NotchPanelLayoutModel;
class RecordingElapsedLabel;

/// The content of the notch panel: a black surface, attached to the top edge
/// with flared corners or floating as a card, showing what the application's
/// presentation asks for: the clickable idle and compact surfaces, the tabs
/// with the home, focus and media views, the capture field, the call prompt
/// and the capture-saved confirmation. It keeps no state of its own and
/// reports the height its expanded content needs to the controller.
class NotchSurfaceView : public QWidget {
    Q_OBJECT

public:
    NotchSurfaceView(AppController& appController, NotchPanelLayoutModel& layoutModel, QWidget* parent = nullptr);

    /// The radius of the lower corners for the current style and presentation.
    qreal bottomCornerRadius() const;
    static qreal bottomCornerRadius(const NotchSurfaceRenderStyle& style, NotchPresentation presentation);
    NotchSurfaceShape shape() const;
    /// The surface's outline in this view's coordinates.
    QPainterPath outline() const;
    QPainterPath outline(const QRectF& bounds) const;

    /// What fills the surface below the band while the notch is expanded.
    QWidget* expandedContent() const { return m_content; }
    /// The last height reported to the controller, with its presentation.
    std::optional<std::pair<qreal, NotchPresentation>> reportedHeight() const { return m_reportedHeight; }

signals:
    /// The outline may have changed for a reason other than a new size: the
    /// presentation or the layout changed.
    void outlineChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildContent();
    void layOutContent();
    void measureContent();
    void updateBadge();
    bool usesBandTabs() const;
    NotchPresentation presentation() const;

    QPointer<AppController> m_appController;
    NotchPanelLayoutModel& m_layoutModel;
    QPushButton* m_expandButton = nullptr;
    QLabel* m_savedLabel = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_bandTabs = nullptr;
    RecordingElapsedLabel* m_badge = nullptr;
    /// The presentation the content was built for.
    std::optional<NotchPresentation> m_builtFor;
    bool m_builtWithTabRow = true;
    bool m_builtWithWings = false;
    std::optional<std::pair<qreal, NotchPresentation>> m_reportedHeight;
    /// The surface drawn once per outline, size and pixel ratio: a moving
    /// part inside repaints only its own box, not the whole outline.
    QPixmap m_drawnSurface;
    QPainterPath m_drawnOutline;
    bool m_drawnAsFloatingCard = false;
};

}  // namespace lirva
