/*
 * Keeps a column of rows matched by position to a list of action items. Each setItems call first
 * cuts surplus rows from the end, then refills the rows that remain and adds new ones for the
 * rest. Rows and dividers live in two vectors that grow and shrink together, so the same index
 * names a row and the line beneath it.
 */
#include "Meetings/Views/ActionItemsSection.hpp"

#include "Meetings/Views/ActionItemRow.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// A hairline across the section, under each row.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meetingActionItemDivider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour is taken from the palette at each paint, so no copy of it can go stale.
        painter.fillRect(rect(), ColorPalette::primary(palette(), 0.1));
    }
};

}  // namespace

ActionItemsSection::ActionItemsSection(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_confirmationDuration(ActionItemRow::defaultConfirmationDuration)
{
    setObjectName(QStringLiteral("meetingActionItems"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Action Items"), this);
    title->setTextFormat(Qt::PlainText);
    WindowStyle::apply(title, TextStyle::headline);
    column->addWidget(title);
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    // Hidden until setItems brings a first item, or the title would stand alone.
    setVisible(false);
}

void ActionItemsSection::setItems(const std::vector<MeetingActionItem>& items)
{
    m_items = items;
    // Rows of positions still listed show their new items; extra rows go.
    while (m_rows.size() > items.size()) {
        // Going from three items to one runs this twice, for the rows at index 2 and then 1; the
        // row at index 0 is reused below.
        for (QWidget* gone : {static_cast<QWidget*>(m_rows.back()), m_dividers.back()}) {
            m_rowsLayout->removeWidget(gone);
            gone->hide();
            // A row's own click may be what changed the list.
            gone->setParent(nullptr);
            gone->deleteLater();
        }
        // The pointers go at once, while the widgets live on until the event loop deletes them, so
        // rows() does not list a row on its way out.
        m_rows.pop_back();
        m_dividers.pop_back();
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index < m_rows.size()) {
            m_rows[index]->setItem(items[index]);
            continue;
        }
        auto* row = new ActionItemRow(m_appController, items[index], this);
        // A new row starts with the default wait, so the section's current one is passed on.
        row->setConfirmationDuration(m_confirmationDuration);
        auto* divider = new Divider(this);
        m_rowsLayout->addWidget(row);
        m_rowsLayout->addWidget(divider);
        m_rows.push_back(row);
        m_dividers.push_back(divider);
    }
    setVisible(!items.empty());
}

void ActionItemsSection::setConfirmationDuration(std::chrono::milliseconds duration)
{
    m_confirmationDuration = duration;
    for (ActionItemRow* row : m_rows) {
        row->setConfirmationDuration(duration);
    }
}

}  // namespace lirva
