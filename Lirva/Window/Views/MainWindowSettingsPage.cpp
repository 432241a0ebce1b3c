#include "Window/Views/MainWindowSettingsPage.hpp"

#include "Window/Views/PageHeader.hpp"

#include <QVBoxLayout>

namespace lirva {

MainWindowSettingsPage::MainWindowSettingsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    layout->addWidget(new PageHeader(QStringLiteral("Settings"), QStringLiteral("mainSettingsPageTitle"), nullptr, this));
    m_sections = new QVBoxLayout();
    m_sections->setSpacing(18);
    layout->addLayout(m_sections);
    layout->addStretch(1);
}

}  // namespace lirva
