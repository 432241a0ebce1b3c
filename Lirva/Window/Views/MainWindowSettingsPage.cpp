#include "Window/Views/MainWindowSettingsPage.hpp"

#include "Window/Views/PageColumn.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/SettingsView.hpp"

#include <QVBoxLayout>

namespace lirva {

MainWindowSettingsPage::MainWindowSettingsPage(AppController& appController, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainSettingsPage"));
    // The same column as the other pages, so that the titles stand alike.
    const PageColumn page = PageColumn::install(this, 18, QSizePolicy::Expanding);
    page.stack->addWidget(
        new PageHeader(QStringLiteral("Settings"), QStringLiteral("mainSettingsPageTitle"), nullptr, page.column));
    m_settings = new SettingsView(appController, page.column);
    page.stack->addWidget(m_settings, 1);
}

}  // namespace lirva
