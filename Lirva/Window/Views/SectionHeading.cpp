/*
 * Builds a heading row once, in its constructor: the title, a stretch, then a text button if there
 * is both a title for it and something to run. The children belong to the row, and a click runs
 * the caller's callback.
 */
#include "Window/Views/SectionHeading.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace lirva {

SectionHeading::SectionHeading(const QString& title, const std::optional<QString>& actionTitle,
                               std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title->setTextFormat(Qt::PlainText);
    AccessibleControl::describe(m_title, QAccessible::Heading);
    WindowStyle::apply(m_title, TextStyle::headline);
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // An empty std::function tests false, so a title without a callback makes no button, and
    // actionButton() stays null for callers to check.
    if (actionTitle && action) {
        m_actionButton = new WindowButton(*actionTitle, WindowButton::Kind::plain, this);
        m_actionButton->setAccessibleName(*actionTitle);
        m_actionButton->setTextStyle(TextStyle::callout, QFont::Medium);
        m_actionButton->setTextRole(TextRole::secondary);
        connect(m_actionButton, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        layout->addWidget(m_actionButton, 0, Qt::AlignVCenter);
    }
}

}  // namespace lirva
