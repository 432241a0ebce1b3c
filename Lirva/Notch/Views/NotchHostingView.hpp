#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace lirva {

/// The panel's content. Its flare margins (the strips `flareRadius` wide at
/// either side of a surface attached to a notch) let clicks through to the
/// windows below, apart from the flared corners drawn at their top.
///
/// It sets the panel window's mask: the input region, and, while the window
/// is shaped to its outline, only what lies inside the surface's outline.
/// Windows are shaped where nothing composites translucent windows onto the
/// desktop, which would otherwise show their clear corners black.
class NotchHostingView : public QWidget {
    Q_OBJECT

public:
    explicit NotchHostingView(QWidget* content, QWidget* parent = nullptr);

    qreal flareRadius() const { return m_flareRadius; }
    void setFlareRadius(qreal radius);

    /// Whether a click at `point` belongs to the surface: inside the bounds and
    /// outside the flare margins.
    bool hitsSurface(const QPointF& point) const;
    /// The part of the window that takes clicks; empty when all of it does.
    QRegion inputRegion() const;

    /// The surface's outline in this view's coordinates.
    void setOutline(std::function<QPainterPath()> outline);
    /// Call when the outline changed other than by a change of size.
    void outlineChanged();
    bool isShapedToOutline() const { return m_shapedToOutline; }
    void setShapedToOutline(bool shaped);
    /// The window's mask: the input region, cut to the outline while shaped;
    /// empty for no mask.
    QRegion windowMask() const;

    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateWindowMask();

    QWidget* m_content = nullptr;
    qreal m_flareRadius = 0;
    std::function<QPainterPath()> m_outline;
    bool m_shapedToOutline = false;
};

}  // namespace lirva
