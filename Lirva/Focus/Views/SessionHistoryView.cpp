/*
 * Shows the stored sessions in a dialog whose list model reads the store in pages.
 * SessionHistoryList reads when made, after each observed change and when the view asks for more,
 * and it ends every such read with didRead. SessionHistoryView answers that signal by choosing
 * between the list, the empty state and the error state. The model's names and details are
 * parallel lists, so they must change together and between the matching begin and end calls. A
 * failed read empties both and stops paging until a refresh succeeds.
 */
#include "Focus/Views/SessionHistoryView.hpp"

#include "Focus/Views/RecentSessionRow.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// Draws a listed session: its name over a fine divider.
class SessionNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height depends on the font alone, not on the session, which the list's uniform item
    // sizes rely on. A font 18 pixels high gives rows of 34.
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
        // Keeps 4 pixels free on each side and leaves the lowest pixel to the divider: a row of
        // 400 by 34 gives the text 392 by 33.
        const QRect text = option.rect.adjusted(4, 0, -4, -1);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        // QRect::bottom() is the last pixel inside the rectangle, so the one-pixel line stays
        // within its own row.
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                          ColorPalette::primary(colors, 0.08));
        // The session the keyboard is on, while the list has it.
        if ((option.state & QStyle::State_HasFocus) && option.widget && WindowStyle::showsFocusRing(option.widget)) {
            WindowStyle::paintFocusRing(*painter, QRectF(option.rect).adjusted(1, 1, -1, -2), 6,
                                        ColorPalette::appearance(colors));
        }
        painter->restore();
    }
};

}  // namespace

SessionHistoryList::SessionHistoryList(ModelContext& modelContext, QObject* parent)
    : QAbstractListModel(parent)
    , m_modelContext(modelContext)
{
    modelContext.observeChanges<FocusSession>(this, [this] { refresh(); });
    // This first didRead comes before anyone can connect to it. Whoever makes the list must look
    // at names() and error() once on their own, as the sheet does.
    refresh();
}

int SessionHistoryList::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has rows, and a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant SessionHistoryList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return m_names.at(index.row());
    }
    if (role == Qt::AccessibleDescriptionRole || role == Qt::ToolTipRole) {
        return m_details.at(index.row());
    }
    return {};
}

Qt::ItemFlags SessionHistoryList::flags(const QModelIndex& index) const
{
    // Listed only: nothing to select or edit.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

bool SessionHistoryList::canFetchMore(const QModelIndex& parent) const
{
    // After a failure no further page is asked for; only refresh() clears the error.
    return !parent.isValid() && !m_error && m_mayHaveMore;
}

void SessionHistoryList::fetchMore(const QModelIndex& parent)
{
    // Guards direct calls too, which could otherwise read on after a failure or past the known
    // end.
    if (!canFetchMore(parent)) {
        return;
    }
    // The number of rows listed is the offset of the next page: with 100 listed, this reads the
    // sessions at 100 to 199.
    auto page = read(m_names.size(), pageSize);
    if (!page) {
        // A failure on a later page also drops the rows listed before it, so an error never stands
        // beside names.
        m_error = page.error();
        m_mayHaveMore = false;
        replaceRows({});
    } else if (!page->names.isEmpty()) {
        // A full page only suggests that more follow. With exactly 200 sessions the second page is
        // full, the third read comes back empty, and the last branch ends the paging.
        m_mayHaveMore = page->names.size() == pageSize;
        const int first = static_cast<int>(m_names.size());
        // The last row is inclusive: 100 rows listed and 30 read announce rows 100 to 129.
        beginInsertRows({}, first, first + static_cast<int>(page->names.size()) - 1);
        m_names += page->names;
        m_details += page->details;
        endInsertRows();
    } else {
        m_mayHaveMore = false;
    }
    emit didRead();
}

void SessionHistoryList::refresh()
{
    // Reads as many rows as are listed, so a change does not throw a scrolled list back to its
    // first page. With 230 listed the window is 230; with none, as after a failure, it is one page
    // of 100.
    const qsizetype window = std::max(pageSize, m_names.size());
    auto rows = read(0, window);
    if (!rows) {
        // Names kept from before the failure are not listed.
        m_error = rows.error();
        m_mayHaveMore = false;
        replaceRows({});
    } else {
        m_error.reset();
        // A filled window may have cut something off. If one session joins 230 listed ones, 230 of
        // the 231 come back and the last is left for fetchMore().
        m_mayHaveMore = rows->names.size() == window;
        replaceRows(std::move(*rows));
    }
    emit didRead();
}

tl::expected<SessionHistoryList::Rows, ObjectStoreError> SessionHistoryList::read(qsizetype offset,
                                                                                qsizetype limit) const
{
    FetchDescriptor<FocusSession> descriptor;
    // `false` asks for descending order, so the newest session is row 0. Both kinds of read share
    // this order, which lets fetchMore() append its page to the rows already there.
    descriptor.sortBy = {{QStringLiteral("updatedAt"), false}};
    descriptor.fetchOffset = offset;
    descriptor.fetchLimit = limit;
    auto sessions = m_modelContext.fetch<FocusSession>(descriptor);
    if (!sessions) {
        return tl::unexpected(sessions.error());
    }
    Rows rows;
    rows.names.reserve(static_cast<qsizetype>(sessions->size()));
    rows.details.reserve(static_cast<qsizetype>(sessions->size()));
    // Only the texts are kept, so the model holds no session objects between reads.
    for (const auto& session : *sessions) {
        rows.names << session->displayName();
        rows.details << RecentSessionRow::preciseDetailText(*session);
    }
    return rows;
}

// Compares by position, not by session: it trims surplus rows, rewrites those that differ, then
// appends the rest. When X joins above A, B and C, rows 0 to 2 become X, A and B, and C is
// inserted as row 3. Given no rows, it removes every row.
void SessionHistoryList::replaceRows(Rows rows)
{
    const int before = static_cast<int>(m_names.size());
    const int after = static_cast<int>(rows.names.size());
    const int kept = std::min(before, after);
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_names.resize(after);
        m_details.resize(after);
        endRemoveRows();
    }
    // -1 means that no row differed. Otherwise one dataChanged covers the first to the last
    // changed row, including any unchanged ones between them.
    int firstChanged = -1;
    int lastChanged = -1;
    for (int row = 0; row < kept; ++row) {
        if (m_names[row] != rows.names[row] || m_details[row] != rows.details[row]) {
            m_names[row] = rows.names[row];
            m_details[row] = rows.details[row];
            firstChanged = firstChanged < 0 ? row : firstChanged;
            lastChanged = row;
        }
    }
    if (firstChanged >= 0) {
        emit dataChanged(index(firstChanged), index(lastChanged),
                         {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole, Qt::ToolTipRole});
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        // The first `before` entries were handled by the loop above, so only the tail is added.
        m_names += rows.names.mid(before);
        m_details += rows.details.mid(before);
        endInsertRows();
    }
}

SessionHistoryView::SessionHistoryView(ModelContext& modelContext, QWidget* parent)
    : QDialog(parent)
    , m_sessions(new SessionHistoryList(modelContext, this))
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
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("mainSessionHistoryList"));
    m_list->setAccessibleName(QStringLiteral("Sessions"));
    // Nothing to select, but the keyboard reads and scrolls the list: the
    // arrow and page keys move a current session, which shows the ring.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setFont(WindowStyle::font(TextStyle::body));
    m_list->setUniformItemSizes(true);
    WindowStyle::styleScrollArea(m_list);
    // The view takes ownership of neither its delegate nor its model: the delegate belongs to the
    // list, the model to the dialog.
    m_list->setItemDelegate(new SessionNameDelegate(m_list));
    m_list->setModel(m_sessions);
    m_content->addWidget(m_list);
    layout->addLayout(m_content, 1);

    // Connected only after all three pages exist, since reload() uses them. The direct call then
    // covers the read made in the model's constructor.
    connect(m_sessions, &SessionHistoryList::didRead, this, &SessionHistoryView::reload);
    reload();
}

QStringList SessionHistoryView::listedNames() const
{
    QStringList names;
    if (m_content->currentWidget() != m_list) {
        return names;
    }
    return m_sessions->names();
}

void SessionHistoryView::reload()
{
    // The error is checked first: a failed read also leaves no names and would otherwise show as
    // "No sessions yet".
    if (const auto& error = m_sessions->error()) {
        m_errorState->setDescription(error->description());
        m_content->setCurrentWidget(m_errorState);
        return;
    }
    m_content->setCurrentWidget(m_sessions->names().isEmpty() ? static_cast<QWidget*>(m_emptyState) : m_list);
}

}  // namespace lirva
