/*
 * Pairs a spinner with a line of text; setStatus changes both together, and text and isBusy read
 * them back from the widgets, so there is no second copy to keep in step.
 */
#include "Window/Views/SettingsStatusRow.hpp"

#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace lirva {

SettingsStatusRow::SettingsStatusRow(const QString& identifier, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(identifier);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_spinner = new ActivitySpinner(this, 12);
    // Without this explicit hide, Qt would show the spinner along with its row.
    m_spinner->hide();
    layout->addWidget(m_spinner, 0, Qt::AlignTop);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    WindowStyle::apply(m_label, TextStyle::caption, TextRole::secondary);
    layout->addWidget(m_label, 1);
}

void SettingsStatusRow::setStatus(const QString& text, bool busy)
{
    m_label->setText(text);
    setAccessibleName(text);
    m_spinner->setVisible(busy);
}

QString SettingsStatusRow::text() const
{
    return m_label->text();
}

bool SettingsStatusRow::isBusy() const
{
    // isHidden tells whether the spinner itself was hidden; isVisible would also be false whenever
    // the page is not on screen.
    return !m_spinner->isHidden();
}

}  // namespace lirva
