/*
 * A button that shows a title with the inbox's open count and asks for the Inbox page when
 * clicked. The constructor sets the label itself, because openItemCountChanged reports only later
 * changes.
 */
#include "Focus/Views/ReviewInboxButton.hpp"

#include "App/AppController.hpp"
#include "Window/MainWindowRequests.hpp"

namespace lirva {

ReviewInboxButton::ReviewInboxButton(AppController& appController, const QString& title, QWidget* parent)
    : WindowButton(QString(), Kind::plain, parent)
    , m_appController(appController)
    , m_title(title)
{
    setObjectName(QStringLiteral("reviewInboxButton"));
    setToolTip(QStringLiteral("Open your captured thoughts in the Inbox"));
    setSymbol(QStringLiteral("tray"));
    setTextStyle(TextStyle::callout, QFont::Medium);
    updateLabel();
    connect(&m_appController.inbox(), &InboxModel::openItemCountChanged, this, &ReviewInboxButton::updateLabel);
    connect(this, &QAbstractButton::clicked, this, [this] { requestInboxReview(m_appController); });
}

QString ReviewInboxButton::label(const QString& title, qint64 openItemCount)
{
    // The title "Inbox" with 3 open items gives "Inbox · 3".
    return QStringLiteral("%1 \u00B7 %2").arg(title, QString::asprintf("%lld", static_cast<long long>(openItemCount)));
}

void ReviewInboxButton::updateLabel()
{
    // Text and accessible name are set from one string, so they cannot show different counts. A
    // longer count, such as 10 after 9, may need more width, hence updateGeometry().
    const QString text = label(m_title, m_appController.inbox().openItemCount());
    setText(text);
    setAccessibleName(text);
    updateGeometry();
}

}  // namespace lirva
