/*
 * Draws named symbols in a given colour from SVG text held in a table. `paint` is where the routes
 * meet: `icon` reaches it through an icon engine and `pixmap` calls it on a fresh image. It looks
 * up the outline, fits it into a centred square and either renders the finished document straight
 * onto the painter or, where the outline has parts to cut out, builds it on a separate layer
 * first. The table holds text only, so the SVG is parsed again for each drawing.
 */
#include "Window/Views/SymbolImage.hpp"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <memory>

namespace lirva {
namespace {

// Outlines on a 24 × 24 grid; "C" stands for the symbol's colour and "K" for
// a part cut out of the symbol, through which whatever lies below shows.
QString gearOutline()
{
    // Eight rounded teeth around a ring, with the hub cut out.
    QString path;
    const int teeth = 8;
    const double outer = 10.2;
    const double inner = 7.6;
    // Each tooth adds four corners: up from the inner circle, across the outer one and down again.
    // Teeth are about 0.785 radians apart and 0.6 wide at the base, so a short straight edge joins
    // each to the next. The very first corner, at angle -0.3 and radius 7.6, becomes "M19.261
    // 9.754 ".
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double centre = tooth * 2 * M_PI / teeth;
        const double halfTop = 0.17;
        const double halfBase = 0.3;
        const double angles[4] = {centre - halfBase, centre - halfTop, centre + halfTop, centre + halfBase};
        const double radii[4] = {inner, outer, outer, inner};
        for (int corner = 0; corner < 4; ++corner) {
            const double x = 12 + radii[corner] * std::cos(angles[corner]);
            const double y = 12 + radii[corner] * std::sin(angles[corner]);
            // Only the first corner moves the pen; the others draw lines, which keeps all teeth in
            // one closed shape. `arg` writes numbers with a decimal point whatever the locale, as
            // SVG requires.
            path += QStringLiteral("%1%2 %3 ")
                        .arg(tooth == 0 && corner == 0 ? QLatin1Char('M') : QLatin1Char('L'))
                        .arg(x, 0, 'f', 3)
                        .arg(y, 0, 'f', 3);
        }
    }
    // The hub is two half circles, from y 8.6 to 15.4 and back, since an arc that ends where it
    // starts draws nothing. The even-odd fill leaves it open without a "K" part, so the gear is
    // rendered directly. The stroke reaches 0.6 inwards, which narrows the hole's radius from 3.4
    // to 2.8.
    path += QStringLiteral("Z M12 8.6 A3.4 3.4 0 1 0 12 15.4 A3.4 3.4 0 1 0 12 8.6 Z");
    return QStringLiteral("<path fill='C' fill-rule='evenodd' stroke='C' stroke-width='1.2' stroke-linejoin='round' d='%1'/>")
        .arg(path);
}

// Built on the first call and kept for the rest of the run. Callers get a reference to the one
// table.
const QHash<QString, QString>& outlines()
{
    static const QHash<QString, QString> table = [] {
        // Shared by the line symbols, so one change here alters the weight of them all. Shapes
        // inside a group inherit these attributes and may override one, as the thinner stroke in
        // "waveform.badge.mic" does.
        const QString stroke = QStringLiteral("fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'");
        QHash<QString, QString> symbols;
        symbols.insert(QStringLiteral("timer"),
                       QStringLiteral("<g %1><circle cx='12' cy='13.5' r='7.8'/><path d='M9.6 2.6h4.8M12 2.6v3.1M12 13.5l3.3-3.3M18.4 6.2l1.3-1.3'/></g>")
                           .arg(stroke));
        symbols.insert(QStringLiteral("tray"),
                       QStringLiteral("<g %1><path d='M3.2 13.2 5.7 5.6A1.6 1.6 0 0 1 7.2 4.5h9.6a1.6 1.6 0 0 1 1.5 1.1l2.5 7.6v5a1.9 1.9 0 0 1-1.9 1.9H5.1a1.9 1.9 0 0 1-1.9-1.9z'/><path d='M3.4 13.2h4.9l1.4 2.4h4.6l1.4-2.4h4.9'/></g>")
                           .arg(stroke));
        symbols.insert(QStringLiteral("waveform"),
                       QStringLiteral("<g %1><path d='M3.5 10.5v3M7.3 7v10M11.1 3.8v16.4M14.9 7.8v8.4M18.7 10v4'/></g>").arg(stroke));
        symbols.insert(QStringLiteral("waveform.badge.mic"),
                       QStringLiteral("<g %1><path d='M2.6 10.6v2.8M6.2 7.2v9.6M9.8 3.8v16.4M13.4 8v6'/>"
                                      "<path stroke-width='1.6' d='M14.7 15.6a3.6 3.6 0 0 0 7.2 0M18.3 19.2v2.2'/></g>"
                                      "<rect fill='C' x='16.2' y='9.6' width='4.2' height='7.4' rx='2.1'/>")
                           .arg(stroke));
        symbols.insert(QStringLiteral("doc.text"),
                       QStringLiteral("<g %1><path d='M6.6 2.8h7l5 5v11.4a2 2 0 0 1-2 2H6.6a2 2 0 0 1-2-2V4.8a2 2 0 0 1 2-2z'/>"
                                      "<path d='M13.4 3v4.9h4.9'/><path d='M8.4 12h7.2M8.4 15.2h7.2M8.4 18.4h4.4'/></g>")
                           .arg(stroke));
        symbols.insert(QStringLiteral("gearshape"), gearOutline());
        symbols.insert(QStringLiteral("house.fill"),
                       QStringLiteral("<path fill='C' d='M12 3.2 2.8 11.1a.9.9 0 0 0 1.2 1.4l.9-.8v7.4a1.6 1.6 0 0 0 1.6 1.6h3.3v-5.4h4.4v5.4h3.3a1.6 1.6 0 0 0 1.6-1.6v-7.4l.9.8a.9.9 0 0 0 1.2-1.4z'/>"));
        symbols.insert(QStringLiteral("music.note"),
                       QStringLiteral("<path fill='C' d='M10.2 4.6 18.4 2.8v12.5a3.2 2.7 0 1 1-1.9-2.5V6.4l-4.4 1v10.3a3.2 2.7 0 1 1-1.9-2.5z'/>"));
        symbols.insert(QStringLiteral("chevron.up"), QStringLiteral("<path %1 d='M5.5 15.5 12 9l6.5 6.5'/>").arg(stroke));
        symbols.insert(QStringLiteral("chevron.down"), QStringLiteral("<path %1 d='M5.5 8.5 12 15l6.5-6.5'/>").arg(stroke));
        symbols.insert(QStringLiteral("chevron.left"), QStringLiteral("<path %1 d='M15.5 5.5 9 12l6.5 6.5'/>").arg(stroke));
        symbols.insert(QStringLiteral("circle.fill"), QStringLiteral("<circle fill='C' cx='12' cy='12' r='9'/>"));
        symbols.insert(QStringLiteral("play.fill"),
                       QStringLiteral("<path fill='C' d='M7.5 5.2v13.6a1.1 1.1 0 0 0 1.7.94l10.6-6.8a1.1 1.1 0 0 0 0-1.88L9.2 4.26A1.1 1.1 0 0 0 7.5 5.2z'/>"));
        symbols.insert(QStringLiteral("pause.fill"),
                       QStringLiteral("<rect fill='C' x='6' y='4.5' width='4.2' height='15' rx='1.2'/><rect fill='C' x='13.8' y='4.5' width='4.2' height='15' rx='1.2'/>"));
        // The stroke has the fill's colour and only serves to round the triangles' corners.
        symbols.insert(QStringLiteral("backward.fill"),
                       QStringLiteral("<path fill='C' stroke='C' stroke-width='1.2' stroke-linejoin='round' d='M11.4 6v12L3 12zM20.6 6v12L12.2 12z'/>"));
        symbols.insert(QStringLiteral("forward.fill"),
                       QStringLiteral("<path fill='C' stroke='C' stroke-width='1.2' stroke-linejoin='round' d='M3.4 6v12l8.4-6zM12.6 6v12l8.4-6z'/>"));
        // The triangle is a "K" part, so this symbol takes the layered route in `paint`.
        symbols.insert(QStringLiteral("play.rectangle.fill"),
                       QStringLiteral("<rect fill='C' x='2.2' y='4.8' width='19.6' height='14.4' rx='3.6'/><path fill='K' d='M9.8 8.6v6.8l5.8-3.4z'/>"));
        symbols.insert(QStringLiteral("xmark"), QStringLiteral("<path %1 d='M6.5 6.5l11 11M17.5 6.5l-11 11'/>").arg(stroke));
        symbols.insert(QStringLiteral("xmark.circle.fill"),
                       QStringLiteral("<circle fill='C' cx='12' cy='12' r='10'/><path fill='none' stroke='K' stroke-width='2' stroke-linecap='round' d='M8.6 8.6l6.8 6.8M15.4 8.6l-6.8 6.8'/>"));
        symbols.insert(QStringLiteral("checkmark.circle.fill"),
                       QStringLiteral("<circle fill='C' cx='12' cy='12' r='10'/><path fill='none' stroke='K' stroke-width='2.1' stroke-linecap='round' stroke-linejoin='round' d='M7.4 12.4l3.1 3.1 6.1-6.6'/>"));
        symbols.insert(QStringLiteral("checkmark"),
                       QStringLiteral("<path fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round' d='M5 12.8l4.4 4.4L19 7.2'/>"));
        symbols.insert(QStringLiteral("exclamationmark.triangle"),
                       QStringLiteral("<g %1><path d='M10.3 4.3 2.9 17.3a2 2 0 0 0 1.7 3h14.8a2 2 0 0 0 1.7-3L13.7 4.3a2 2 0 0 0-3.4 0z'/><path d='M12 9.4v4.5'/></g><circle fill='C' cx='12' cy='17' r='1.15'/>")
                           .arg(stroke));
        symbols.insert(QStringLiteral("circle"), QStringLiteral("<circle %1 cx='12' cy='12' r='8.6'/>").arg(stroke));
        symbols.insert(QStringLiteral("clock"),
                       QStringLiteral("<g %1><circle cx='12' cy='12' r='8.8'/><path d='M12 7v5.2l3.4 2'/></g>").arg(stroke));
        symbols.insert(QStringLiteral("ellipsis"),
                       QStringLiteral("<circle fill='C' cx='5.5' cy='12' r='1.7'/><circle fill='C' cx='12' cy='12' r='1.7'/><circle fill='C' cx='18.5' cy='12' r='1.7'/>"));
        symbols.insert(QStringLiteral("doc.on.doc"),
                       QStringLiteral("<g %1><rect x='8.5' y='8' width='11' height='13' rx='2'/><path d='M15.5 8V5a2 2 0 0 0-2-2h-7a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h2'/></g>").arg(stroke));
        symbols.insert(QStringLiteral("lightbulb.fill"),
                       QStringLiteral("<path fill='C' d='M12 2.6a6.6 6.6 0 0 0-4.1 11.8c.7.55 1.1 1.3 1.1 2.1v.8h6v-.8c0-.8.4-1.55 1.1-2.1A6.6 6.6 0 0 0 12 2.6z'/><path fill='none' stroke='C' stroke-width='1.7' stroke-linecap='round' d='M9.4 19.4h5.2M10.4 21.7h3.2'/>"));
        // The text lines and the folded corner are a fixed white, not cut-outs: they stay white
        // whatever colour is asked for, and only its opacity reaches them.
        symbols.insert(QStringLiteral("doc.text.fill"),
                       QStringLiteral("<path fill='C' d='M6.5 2.5h7.2l5.3 5.3v11.7a2 2 0 0 1-2 2h-10.5a2 2 0 0 1-2-2v-15a2 2 0 0 1 2-2z'/><path fill='none' stroke='#ffffff' stroke-width='1.5' stroke-linecap='round' d='M8.2 12.5h7.6M8.2 15.5h7.6M8.2 18.5h4.6'/><path fill='#ffffff' fill-opacity='0.55' d='M13.7 2.5v3.8a1.5 1.5 0 0 0 1.5 1.5h3.8z'/>"));
        symbols.insert(QStringLiteral("waveform.slash"),
                       QStringLiteral("<g %1><path d='M3.5 10.5v3M7.3 7v10M11.1 3.8v16.4M14.9 7.8v8.4M18.7 10v4M3.5 3.5l17 17'/></g>").arg(stroke));
        symbols.insert(QStringLiteral("mic.slash"),
                       QStringLiteral("<g %1><rect x='9' y='2.8' width='6' height='11' rx='3'/><path d='M5.8 11.2a6.2 6.2 0 0 0 12.4 0M12 17.4v3.6M4 4l16 16'/></g>").arg(stroke));
        symbols.insert(QStringLiteral("text.bubble"),
                       QStringLiteral("<g %1><path d='M5.5 4.2h13a2 2 0 0 1 2 2v8.6a2 2 0 0 1-2 2h-7.3l-4.4 3.4v-3.4H5.5a2 2 0 0 1-2-2V6.2a2 2 0 0 1 2-2z'/><path d='M7.5 8.6h9M7.5 12.2h6'/></g>").arg(stroke));
        return symbols;
    }();
    return table;
}

// Colour and opacity travel separately, because the hex name carries no alpha: red at half opacity
// becomes '#ff0000' inside a group of opacity 0.500. The quotes are part of the text replaced, so
// a letter C among the path commands is left alone. A new outline must therefore write the
// placeholder in single quotes.
QByteArray document(QString body, const QColor& color)
{
    body.replace(QStringLiteral("'C'"), QStringLiteral("'%1'").arg(color.name(QColor::HexRgb)));
    const QString opacity = QString::number(color.alphaF(), 'f', 3);
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><g opacity='%1'>%2</g></svg>")
        .arg(opacity, body)
        .toUtf8();
}

bool hasCutOut(const QString& body)
{
    return body.contains(QStringLiteral("'K'"));
}

QImage renderLayer(const QString& body, const QColor& color, QSize pixels)
{
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels, and whatever the outline leaves uncovered has to be
    // transparent for the layers to combine.
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(document(body, color)).render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return layer;
}

/// Draws a symbol with cut-outs: the solid parts on a layer of their own, the
/// cut-outs punched through it, then the layer at the symbol's opacity.
void paintWithCutOut(QPainter& painter, const QRectF& square, const QString& body, const QColor& color)
{
    // The layer needs as many pixels as the symbol covers on the device, or it would look blurred.
    // At a device ratio of 1, a square of side 17 under a painter scaled by 1.5 needs 25.5,
    // rounded up to 26. A painter that shrinks counts as 1.
    const qreal scale = painter.device()->devicePixelRatioF() * std::max(1.0, painter.combinedTransform().m11());
    const QSize pixels(qCeil(square.width() * scale), qCeil(square.height() * scale));
    // An image without pixels cannot be painted on, so an empty square draws nothing.
    if (pixels.isEmpty()) {
        return;
    }
    // Two versions of one outline: the first keeps the solid parts only, the second the cut-outs
    // only. Black is as good as any colour for the second, since just its alpha is used.
    QString solid = body;
    solid.replace(QStringLiteral("'K'"), QStringLiteral("'none'"));
    QString cut = body;
    cut.replace(QStringLiteral("'C'"), QStringLiteral("'none'"));
    cut.replace(QStringLiteral("'K'"), QStringLiteral("'#000000'"));
    QColor opaque = color;
    // Both layers are made fully opaque and the colour's alpha is applied once, at the end. A
    // translucent cut-out would erase only part of what lies under it.
    opaque.setAlphaF(1.0f);
    QImage layer = renderLayer(solid, opaque, pixels);
    {
        // Removes from the layer as much as the cut-out covers, so a smoothed edge pixel covered
        // by half keeps half. Done straight on the target, this would erase the background too.
        // The block ends this painter before the layer is drawn.
        QPainter punch(&layer);
        punch.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        punch.drawImage(0, 0, renderLayer(cut, opaque, pixels));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied with the painter's own opacity, so a fade set by the caller still counts: 0.5
    // with a colour alpha of 0.4 gives 0.2.
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(square, layer);
    painter.restore();
}

// Keeps the name and colour instead of pixels, so that an icon is drawn afresh, and sharp, at each
// size asked for.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color)
        : m_name(std::move(name))
        , m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Disabled is the one mode that looks different: a colour alpha of 0.5 drops to 0.2. The
        // on and off states are drawn alike.
        if (mode == QIcon::Disabled) {
            color.setAlphaF(color.alphaF() * 0.4f);
        }
        SymbolImage::paint(*painter, rect, m_name, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap image(size);
        // The symbol rarely covers the whole square, and a new pixmap's pixels are undefined.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("lirva-symbol"); }

private:
    QString m_name;
    QColor m_color;
};

}  // namespace

// The name must match a key of the table exactly, case included.
bool SymbolImage::exists(const QString& name)
{
    return outlines().contains(name);
}

// Fits the symbol into the largest square centred in the rectangle, so it is never stretched: a
// rectangle 30 × 17 at the origin gives a square of side 17 starting at x 6.5.
void SymbolImage::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    // An unknown name draws nothing and leaves the painter untouched.
    if (!exists(name)) {
        return;
    }
    const QString body = outlines().value(name);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    if (hasCutOut(body)) {
        paintWithCutOut(painter, square, body, color);
        return;
    }
    QSvgRenderer renderer(document(body, color));
    // Keeps the render hint from leaking into what the caller draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, square);
    painter.restore();
}

QIcon SymbolImage::icon(const QString& name, const QColor& color)
{
    // The icon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}

QPixmap SymbolImage::pixmap(const QString& name, int side, const QColor& color, qreal devicePixelRatio)
{
    // Rounded up, so a fractional ratio loses no edge: a side of 17 at 1.5 gives 26 pixels.
    const int pixels = qCeil(side * devicePixelRatio);
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, pixels, pixels), name, color);
    }
    // Set only after painting, because the rectangle above counts device pixels. With a ratio of 2
    // already set, a rectangle of 34 would span 68 pixels and most of the symbol would be cut off.
    // From here on, those 34 pixels count as a side of 17.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace lirva
