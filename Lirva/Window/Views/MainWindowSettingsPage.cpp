#include "Window/Views/MainWindowSettingsPage.hpp"

#include "Window/Views/PageHeader.hpp"
#include "Window/Views/SettingsView.hpp"

#include <QVBoxLayout>

namespace lirva {

MainWindowSettingsPage::MainWindowSettingsPage(AppController& appController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    layout->addWidget(new PageHeader(QStringLiteral("Settings"), QStringLiteral("mainSettingsPageTitle"), nullptr, this));
    m_settings = new SettingsView(appController, this);
    layout->addWidget(m_settings, 1);
}

}  // namespace lirva
