/*
 * Builds one row of a session list: a clock tile, the elided name over a line with date and
 * length, and a menu with two actions. The texts are worked out once, in the constructor, and
 * nothing here updates them later, so a changed session needs a new row. Both menu actions go
 * through the AppController, which is held by reference and must outlive the row. The static text
 * functions read only the session they are given, so they also work without a row.
 */
#include "Focus/Views/RecentSessionRow.hpp"

#include "App/AppController.hpp"
#include "Window/ShortDateTime.hpp"
#include "Window/Views/ActionMenu.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SymbolMenuButton.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace lirva {

// The parameter is moved from before the body runs, so the body must read m_session; `session` is
// null by then.
RecentSessionRow::RecentSessionRow(AppController& appController, std::shared_ptr<FocusSession> session,
                                   QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("mainRecentSessionRow"));
    setAccessibleName(m_session->displayName());
    const QString preciseDetail = preciseDetailText(*m_session);
    setAccessibleDescription(preciseDetail);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);

    auto* glyph = new SymbolView(QStringLiteral("clock"), 16, TextRole::secondary, this);
    glyph->setTile(30, 8, TextRole::quaternary);
    layout->addWidget(glyph, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_title = new ElidedLabel(m_session->displayName(), 1, this);
    WindowStyle::apply(m_title, TextStyle::body, QFont::Medium);
    column->addWidget(m_title);
    m_detail = new QLabel(detailText(*m_session), this);
    // Plain text keeps the label from reading any part of the string as markup.
    m_detail->setTextFormat(Qt::PlainText);
    WindowStyle::apply(m_detail, TextStyle::caption, TextRole::secondary);
    m_detail->setToolTip(preciseDetail);
    column->addWidget(m_detail);
    layout->addLayout(column, 1);

    // The description below fills both markers with one arg() call, so a name that itself contains
    // "%2" stays as written.
    m_menuButton = new SymbolMenuButton(QStringLiteral("ellipsis"), QStringLiteral("Session actions"), this);
    // Every row has its own "Session actions": it says whose they are.
    m_menuButton->setAccessibleDescription(QStringLiteral("%1, %2").arg(m_session->displayName(), preciseDetail));
    auto* menu = new ActionMenu(m_menuButton);
    m_menu = menu;
    QAction* startAgain = menu->addAction(QStringLiteral("Start again"));
    QAction* remove = menu->addDestructiveAction(QStringLiteral("Delete"));
    connect(startAgain, &QAction::triggered, this, [this] {
        m_appController.focusTimer().load(*m_session);
        m_appController.clearFocusHistoryErrorMessage();
    });
    connect(remove, &QAction::triggered, this, [this] {
        // Deleting rebuilds the list, and this row with it.
        AppController& controller = m_appController;
        // The lambda captures only `this`, which can be destroyed during the call. The local
        // reference and the second shared pointer keep the controller reachable and the session
        // alive until the call returns.
        const auto session = m_session;
        controller.deleteFocusSession(session);
    });
    m_menuButton->setMenu(m_menu);
    layout->addWidget(m_menuButton, 0, Qt::AlignVCenter);
}

QLabel* RecentSessionRow::titleLabel() const
{
    return m_title;
}

QString RecentSessionRow::detailText(const FocusSession& session)
{
    // Whole minutes, rounded down: 1500 and 1559 seconds both give 25, and 59 gives 0.
    const long long minutes = static_cast<long long>(session.selectedDurationSeconds / 60);
    return QStringLiteral("%1 \u00B7 %2 min").arg(shortDateTimeText(session.updatedAt), QString::asprintf("%lld", minutes));
}

// Rounds the minutes down as detailText does, so the two texts agree on the length.
QString RecentSessionRow::preciseDetailText(const FocusSession& session)
{
    const long long minutes = static_cast<long long>(session.selectedDurationSeconds / 60);
    return QStringLiteral("%1, %2 min")
        .arg(shortDateTimeWithSecondsText(session.updatedAt), QString::asprintf("%lld", minutes));
}

}  // namespace lirva
