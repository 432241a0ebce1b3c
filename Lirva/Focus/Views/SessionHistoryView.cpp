#include "Focus/Views/SessionHistoryView.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace lirva {
namespace {

FetchDescriptor<FocusSession> everySessionNewestFirst()
{
    FetchDescriptor<FocusSession> descriptor;
    descriptor.sortBy = {{QStringLiteral("updatedAt"), false}};
    return descriptor;
}

/// Draws a listed session: its name over a fine divider.
class SessionNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), QFontMetrics(option.font).height() + 16);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& colors = option.widget ? option.widget->palette() : option.palette;
        painter->save();
        painter->setFont(option.font);
        painter->setPen(WindowStyle::color(colors, TextRole::primary));
        const QRect text = option.rect.adjusted(4, 0, -4, -1);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                          ColorPalette::primary(colors, 0.08));
        painter->restore();
    }
};

}  // namespace

SessionHistoryView::SessionHistoryView(ModelContext& modelContext, QWidget* parent)
    : QDialog(parent)
    , m_sessions(modelContext, everySessionNewestFirst())
{
    setObjectName(QStringLiteral("mainSessionHistorySheet"));
    setAccessibleName(QStringLiteral("Session history"));
    // The heading names the sheet; the title bar only names Lirva.
    WindowStyle::styleDialog(this, parent);
    setFixedSize(440, 360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Session history"), this);
    title->setTextFormat(Qt::PlainText);
    WindowStyle::apply(title, TextStyle::headline);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new WindowButton(QStringLiteral("Done"), WindowButton::Kind::bordered, this);
    done->setObjectName(QStringLiteral("mainSessionHistoryDoneButton"));
    done->setAccessibleName(QStringLiteral("Done"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerColors = divider->palette();
    dividerColors.setColor(QPalette::Window, WindowStyle::color(palette(), TextRole::quaternary));
    divider->setPalette(dividerColors);
    layout->addWidget(divider);

    m_content = new QStackedLayout();
    m_emptyState = new ContentUnavailableView(QStringLiteral("No sessions yet"), QStringLiteral("timer"), QString(), this);
    m_content->addWidget(m_emptyState);
    m_errorState = new ContentUnavailableView(QStringLiteral("Lirva could not read the session history."),
                                              QStringLiteral("exclamationmark.triangle"), QString(), this);
    m_errorState->setObjectName(QStringLiteral("mainSessionHistoryReadError"));
    m_content->addWidget(m_errorState);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFont(WindowStyle::font(TextStyle::body));
    m_list->setUniformItemSizes(true);
    WindowStyle::styleScrollArea(m_list);
    m_list->setItemDelegate(new SessionNameDelegate(m_list));
    m_content->addWidget(m_list);
    layout->addLayout(m_content, 1);

    m_sessions.onChange = [this] { reload(); };
    reload();
}

QStringList SessionHistoryView::listedNames() const
{
    QStringList names;
    if (m_content->currentWidget() != m_list) {
        return names;
    }
    for (int row = 0; row < m_list->count(); ++row) {
        names << m_list->item(row)->text();
    }
    return names;
}

void SessionHistoryView::reload()
{
    m_list->clear();
    // A failed fetch keeps the last results: show the failure, not them.
    if (const auto& error = m_sessions.error()) {
        m_errorState->setDescription(error->description());
        m_content->setCurrentWidget(m_errorState);
        return;
    }
    for (const auto& session : m_sessions.results()) {
        auto* item = new QListWidgetItem(session->displayName(), m_list);
        item->setFlags(Qt::ItemIsEnabled);
    }
    m_content->setCurrentWidget(m_sessions.results().empty() ? static_cast<QWidget*>(m_emptyState) : m_list);
}

}  // namespace lirva
