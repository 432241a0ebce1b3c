#include "Media/Views/MusicServiceCard.hpp"

#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>


namespace lirva {

MusicServiceSwitch::MusicServiceSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MusicServiceSwitch::sizeHint() const
{
    return QSize(32, 18);
}

void MusicServiceSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = WindowStyle::enabledColors(this);
    if (!isEnabled()) {
        painter.setOpacity(WindowStyle::disabledOpacity);
    }
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QColor fill = isChecked() ? ColorPalette::windowAccent(ColorPalette::appearance(colors))
                                    : ColorPalette::primary(colors, 0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (WindowStyle::showsFocusRing(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ColorPalette::windowAccent(ColorPalette::appearance(colors)), 1.5));
        painter.drawRoundedRect(track, radius, radius);
    }
}

MusicServiceCard::MusicServiceCard(MediaSourceID source, const QString& toggleIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(9);

    const QString serviceName = name(source);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* symbol = new SymbolView(symbolName(source), 15, TextRole::primary, this);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* title = new QLabel(serviceName, this);
    WindowStyle::apply(title, TextStyle::headline);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(12);
    m_toggle = new MusicServiceSwitch(this);
    m_toggle->setObjectName(toggleIdentifier);
    m_toggle->setText(QStringLiteral("Enable ") + serviceName);
    m_toggle->setAccessibleName(QStringLiteral("Enable ") + serviceName + QStringLiteral(" controls"));
    connect(m_toggle, &QAbstractButton::clicked, this, &MusicServiceCard::enabledToggled);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_column->addLayout(header);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(7);
    m_spinner = new ActivitySpinner(this, 12);
    m_spinner->hide();
    statusRow->addWidget(m_spinner, 0, Qt::AlignTop);
    m_status = new QLabel(this);
    QString statusIdentifier = toggleIdentifier;
    if (statusIdentifier.endsWith(QStringLiteral("Toggle"))) {
        statusIdentifier.chop(6);
    }
    m_status->setObjectName(statusIdentifier + QStringLiteral("Status"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    WindowStyle::apply(m_status, TextStyle::caption, TextRole::secondary);
    statusRow->addWidget(m_status, 1);
    m_column->addLayout(statusRow);
    m_detailsEnd = m_column->count();
}

QString MusicServiceCard::name(MediaSourceID source)
{
    return QString::fromUtf8(displayName(source));
}

QString MusicServiceCard::symbolName(MediaSourceID source)
{
    return source == MediaSourceID::youtubeMusic ? QStringLiteral("play.rectangle.fill")
                                                 : QStringLiteral("music.note");
}

QString MusicServiceCard::status() const
{
    return m_status->text();
}

void MusicServiceCard::setStatus(const QString& status)
{
    m_status->setText(status);
}

void MusicServiceCard::setLoading(bool loading)
{
    m_isLoading = loading;
    m_spinner->setVisible(loading);
}

bool MusicServiceCard::isServiceEnabled() const
{
    return m_toggle->isChecked();
}

void MusicServiceCard::setServiceEnabled(bool enabled)
{
    m_toggle->setChecked(enabled);
}

void MusicServiceCard::addDetails(QWidget* widget)
{
    m_column->insertWidget(m_detailsEnd++, widget);
}

void MusicServiceCard::addActions(QWidget* widget)
{
    m_column->addWidget(widget);
}

void MusicServiceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = WindowStyle::color(palette(), TextRole::quaternary);
    fill.setAlphaF(fill.alphaF() * 0.7f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill);
}

}  // namespace lirva
