#pragma once

#include <QRegion>
#include <QWidget>

namespace lirva {

/// The panel's content. Its flare margins (the strips `flareRadius` wide at
/// either side of a surface attached to a notch) let clicks through to the
/// windows below, apart from the flared corners drawn at their top.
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

    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateInputRegion();

    QWidget* m_content = nullptr;
    qreal m_flareRadius = 0;
};

}  // namespace lirva
