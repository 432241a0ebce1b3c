#include "Window/Views/SettingsSection.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// The card behind a section's rows: a faint fill in a rounded rectangle.
class SettingsCard : public QWidget {
public:
    explicit SettingsCard(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, ColorPalette::primary(palette(), 0.06));
    }
};

}  // namespace

SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAccessibleName(title);
    // The title heads its group for assistive technology.
    m_title->setProperty("accessibilityTraits", QStringLiteral("header"));
    AccessibleControl::describe(m_title, QAccessible::Heading);
    WindowStyle::apply(m_title, TextStyle::headline);
    layout->addWidget(m_title);

    m_card = new SettingsCard(this);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(14, 14, 14, 14);
    m_rows->setSpacing(12);
    layout->addWidget(m_card);
    // A control reached by the keyboard shows with its whole row and, room
    // allowing, the group's title.
    WindowStyle::setScrollGroup(this, m_title, m_rows);
}

QString SettingsSection::title() const
{
    return m_title->text();
}

void SettingsSection::addRow(QWidget* row)
{
    // Controls keep their own width at the leading edge; texts take the
    // card's width, so they wrap inside it.
    const bool keepsWidth = row->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
    m_rows->addWidget(row, 0, keepsWidth ? Qt::AlignLeft : Qt::Alignment());
}

void SettingsSection::addRow(QLayout* row)
{
    m_rows->addLayout(row);
}

}  // namespace lirva
