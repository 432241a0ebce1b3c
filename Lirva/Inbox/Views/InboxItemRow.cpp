#include "Inbox/Views/InboxItemRow.hpp"

#include "App/AppController.hpp"
#include "Window/ShortDateTime.hpp"
#include "Window/Views/ActionMenu.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SymbolMenuButton.hpp"
#include "Window/Views/TypeGlyph.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lirva {
namespace {

/// A borderless button the size of the glyph it holds.
class GlyphButton : public QAbstractButton {
public:
    explicit GlyphButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        WindowStyle::makeTabStop(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!WindowStyle::showsFocusRing(this)) {
            return;
        }
        QPainter painter(this);
        WindowStyle::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 7, ColorPalette::appearance(palette()));
    }
};

/// The type as the type chips name it ("Todo", "Idea", "Note"); nothing
/// for an untyped thought.
QString typeName(const std::optional<InboxItemType>& type)
{
    if (!type) {
        return {};
    }
    QString name = rawValue(*type);
    name[0] = name[0].toUpper();
    return name;
}

void setDescription(QWidget* widget, const QString& description)
{
    // Each assignment is an event for assistive technology: only changes.
    if (widget->accessibleDescription() != description) {
        widget->setAccessibleDescription(description);
    }
}

}  // namespace

InboxItemRow::InboxItemRow(AppController& appController, std::shared_ptr<InboxItem> item, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("inboxItemRow"));
    setAttribute(Qt::WA_Hover);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 9, 0, 10);
    layout->setSpacing(12);

    m_completionButton = new GlyphButton(this);
    m_glyph = new TypeGlyph(std::nullopt, false, m_completionButton);
    m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_completionButton, &QAbstractButton::clicked, this,
            [this] { m_appController.inbox().toggleCompletion(m_item); });
    layout->addWidget(m_completionButton, 0, Qt::AlignVCenter);

    m_textColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_textColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_text = new ElidedLabel(QString(), 2, m_textColumn);
    WindowStyle::apply(m_text, TextStyle::body);
    column->addWidget(m_text);
    m_date = new QLabel(m_textColumn);
    m_date->setTextFormat(Qt::PlainText);
    // Secondary, not tertiary: small text reads at 4.5:1 on the row in both
    // appearances.
    WindowStyle::apply(m_date, TextStyle::caption2, TextRole::secondary);
    column->addWidget(m_date);
    layout->addWidget(m_textColumn, 1, Qt::AlignVCenter);

    m_menuButton = new SymbolMenuButton(QStringLiteral("ellipsis"), QString(), this);
    auto* menu = new ActionMenu(m_menuButton);
    m_menu = menu;
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    QAction* remove = menu->addDestructiveAction(QStringLiteral("Delete"));
    connect(copy, &QAction::triggered, this,
            [this] { m_appController.inbox().copyItem(m_item); });
    connect(remove, &QAction::triggered, this, [this] {
        // Deleting updates the list, which drops this row.
        InboxModel& inbox = m_appController.inbox();
        const auto item = m_item;
        inbox.remove(item);
    });
    m_menuButton->setMenu(m_menu);
    layout->addWidget(m_menuButton, 0, Qt::AlignVCenter);

    setItem(std::move(item));
}

void InboxItemRow::setItem(std::shared_ptr<InboxItem> item)
{
    // A reused row changes only what differs from what it shows, so a list
    // that reloads does not lay out or repaint rows that stayed the same.
    m_item = std::move(item);
    const InboxItem& shown = *m_item;
    const std::optional<InboxItemType> type = shown.type();
    const bool isCompleted = shown.isCompleted;
    // A long text may be held only in part: the row shows its start.
    const QString& text = shown.text.preview();
    const bool textChanged = !m_hasShownItem || m_text->text() != text;
    const bool completionChanged = !m_hasShownItem || m_glyph->isCompleted() != isCompleted;
    if (completionChanged || m_glyph->type() != type) {
        m_glyph->setItem(type, isCompleted);
    }
    // Names read out are as short as the text shown; "Copy" takes the
    // whole text from the record.
    const QString spoken = ElidedLabel::leadingText(text);
    if (textChanged || completionChanged) {
        m_completionButton->setAccessibleName(QStringLiteral("Mark %1 %2").arg(
            spoken, isCompleted ? QStringLiteral("incomplete") : QStringLiteral("complete")));
    }
    if (textChanged) {
        m_text->setText(text);
        m_menuButton->setAccessibleName(QStringLiteral("More actions for %1").arg(spoken));
        setAccessibleName(spoken);
    }
    const QString date = shortDateTimeText(shown.createdAt);
    if (m_date->text() != date) {
        m_date->setText(date);
    }
    // The glyph shows the type, which the row says in words. Rows of the
    // same text have buttons of the same names: the type and the date tell
    // them apart.
    const QString kind = typeName(type);
    setDescription(this, kind);
    QStringList buttonDescription{kind, date};
    buttonDescription.removeAll(QString());
    setDescription(m_completionButton, buttonDescription.join(QStringLiteral(", ")));
    setDescription(m_menuButton, buttonDescription.join(QStringLiteral(", ")));
    if (completionChanged) {
        QFont textFont = m_text->font();
        textFont.setStrikeOut(isCompleted);
        m_text->setFont(textFont);
        setProperty("isCompleted", isCompleted);
        // A done item's text and date fade together.
        const qreal opacity = isCompleted ? 0.58 : 1.0;
        WindowStyle::setTextOpacity(m_text, opacity);
        WindowStyle::setTextOpacity(m_date, opacity);
    }
    m_hasShownItem = true;
    if (textChanged) {
        updateGeometry();
    }
}

void InboxItemRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (underMouse()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -3), 8, 8);
        painter.fillPath(hover, ColorPalette::primary(palette(), 0.035));
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), ColorPalette::primary(palette(), 0.08));
}

}  // namespace lirva
