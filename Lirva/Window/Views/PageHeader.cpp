/*
 * Lays out a title on the left and an optional widget on the right in one row, with the title
 * exposed to assistive technology as a heading.
 */
#include "Window/Views/PageHeader.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace lirva {

PageHeader::PageHeader(const QString& title, const std::optional<QString>& identifier, QWidget* trailing,
                       QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_trailing(trailing)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title->setObjectName(identifier.value_or(QString()));
    m_title->setAccessibleName(title);
    // Plain text keeps QLabel from reading markup in a title: "<b>" shows as typed.
    m_title->setTextFormat(Qt::PlainText);
    AccessibleControl::describe(m_title, QAccessible::Heading);
    WindowStyle::apply(m_title, TextStyle::title2, QFont::DemiBold);
    layout->addWidget(m_title, 0, Qt::AlignTop);
    layout->addStretch(1);
    // Adding the widget to the layout makes it a child of this header.
    if (trailing) {
        layout->addWidget(trailing, 0, Qt::AlignTop);
    }
}

}  // namespace lirva
