#include "Notch/Views/ExpandedTabsView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/ExpandedFocusView.hpp"
#include "Notch/Views/ExpandedIdleView.hpp"
#include "Notch/Views/ExpandedMediaView.hpp"
#include "Notch/Views/ExpandedTabButton.hpp"
#include "Notch/Views/FocusSetupView.hpp"
#include "Notch/Views/MediaUnavailableView.hpp"
#include "Notch/Views/NotchFocusCompleteView.hpp"

#include <QVBoxLayout>

#include <algorithm>

namespace lirva {

ExpandedTabsView::ExpandedTabsView(AppController& appController, bool showsTabRow, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchExpandedTabs"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (showsTabRow) {
        // Home, focus and media at 0, 44 and 88 points, inside 16 points of
        // padding at the sides, 14 above and 10 below.
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("notchTabRow"));
        row->setFixedHeight(14 + 32 + 10);
        int x = 16;
        for (ExpandedNotchTab tab : {ExpandedNotchTab::home, ExpandedNotchTab::focus, ExpandedNotchTab::media}) {
            auto* button = new ExpandedTabButton(appController, tab, 36, 32, row);
            button->move(x, 14);
            x += 44;
        }
        m_column->addWidget(row);
    }
    // The content stands at the top. A stretch below it, not an alignment of
    // the column: an aligned column gives its rows their preferred heights,
    // and a text that wraps would lose its last lines.
    m_column->addStretch(1);
    connect(&appController, &AppController::selectedExpandedTabChanged, this, &ExpandedTabsView::refresh);
    connect(&appController.focusTimer(), &FocusTimerModel::stateChanged, this, &ExpandedTabsView::refresh);
    connect(&appController.media(), &MediaCoordinator::activeChanged, this, &ExpandedTabsView::refresh);
    m_content = currentContent();
    refresh();
}

int ExpandedTabsView::heightForWidth(int width) const
{
    return std::min(QWidget::heightForWidth(width), maximumHeight);
}

QSize ExpandedTabsView::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    return {natural.width(), std::min(natural.height(), maximumHeight)};
}

ExpandedTabsView::Content ExpandedTabsView::currentContent() const
{
    if (!m_appController) {
        return Content::home;
    }
    switch (m_appController->selectedExpandedTab().value_or(ExpandedNotchTab::home)) {
    case ExpandedNotchTab::home:
        return Content::home;
    case ExpandedNotchTab::focus:
        switch (m_appController->focusTimer().state()) {
        case TimerState::running:
        case TimerState::paused:
            return Content::focusRunning;
        case TimerState::completed:
            return Content::focusComplete;
        case TimerState::idle:
            return Content::focusSetup;
        }
        return Content::focusSetup;
    case ExpandedNotchTab::media:
        return m_appController->media().active() ? Content::media : Content::mediaUnavailable;
    }
    return Content::home;
}

void ExpandedTabsView::refresh()
{
    if (!m_appController) {
        return;
    }
    const Content wanted = currentContent();
    if (m_contentView && wanted == m_content) {
        return;
    }
    if (m_contentView) {
        // The keyboard in the content going away moves to the selected tab
        // before the content hides, so Qt does not hand it on by its own
        // rule (to whatever follows in the chain, "Home" or a stray control).
        const QWidget* focused = window()->focusWidget();
        if (focused && m_contentView->isAncestorOf(focused)) {
            ExpandedTabButton::takeKeyboardToSelected(window());
        }
        // Hidden first, so that it reports leaving the screen, then removed
        // once the event that changed the tab has been handled.
        m_column->removeWidget(m_contentView);
        m_contentView->hide();
        m_contentView->deleteLater();
    }
    m_content = wanted;
    AppController& controller = *m_appController;
    switch (wanted) {
    case Content::home:
        m_contentView = new ExpandedIdleView(controller, this);
        break;
    case Content::focusSetup:
        m_contentView = new FocusSetupView(controller, this);
        break;
    case Content::focusRunning:
        m_contentView = new ExpandedFocusView(controller, this);
        break;
    case Content::focusComplete:
        m_contentView = new NotchFocusCompleteView(controller, this);
        break;
    case Content::media:
        m_contentView = new ExpandedMediaView(controller, this);
        break;
    case Content::mediaUnavailable:
        m_contentView = new MediaUnavailableView(controller, this);
        break;
    }
    m_column->insertWidget(m_column->count() - 1, m_contentView);
    if (isVisible()) {
        m_contentView->show();
    }
}

}  // namespace lirva
