/*
 * Turns a typed line into a body and a type, tallies items by type, and writes inbox records
 * through a ModelContext. capture() parses before it touches the context, so a line with nothing
 * to save never inserts a record. The writing methods change the context first and then end in
 * saveOrRollBack(), which rolls the context back when the save fails and hands the error to the
 * caller. openItemCount() only reads.
 */
#include "Inbox/InboxStore.hpp"

#include <QTextBoundaryFinder>

namespace lirva {
namespace {

/// Offsets (in UTF-16 units) of the grapheme boundaries after the first
/// `count` user-perceived characters, fewer when the text is shorter.
std::vector<qsizetype> graphemeBoundaries(const QString& text, int count)
{
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (static_cast<int>(boundaries.size()) < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        boundaries.push_back(next);
    }
    return boundaries;
}

}  // namespace

std::optional<InboxCapture> parseInboxCapture(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // The prefix is four characters; the separator the one after it.
    const std::vector<qsizetype> boundaries = graphemeBoundaries(trimmed, 5);
    for (InboxItemType type : allInboxItemTypes) {
        if (boundaries.size() < 4) {
            continue;
        }
        if (trimmed.left(boundaries[3]).toLower() != rawValue(type)) {
            continue;
        }
        if (boundaries.size() == 4) {
            return std::nullopt;  // the prefix alone
        }
        const QChar separator = trimmed.at(boundaries[3]);
        // Without a separator the word merely begins like a prefix: "ideal" or "notes for Monday"
        // is kept whole and untyped.
        if (separator != u':' && !separator.isSpace()) {
            continue;
        }
        const QString body = trimmed.mid(boundaries[4]).trimmed();
        if (body.isEmpty()) {
            return std::nullopt;
        }
        return InboxCapture{body, type};
    }
    return InboxCapture{trimmed, std::nullopt};
}

std::array<qint64, 4> inboxItemCounts(const std::vector<std::shared_ptr<InboxItem>>& items)
{
    // Slot 0 counts every item, and slot i + 1 belongs to allInboxItemTypes[i]. Untyped items are
    // only in slot 0, so the other three may add up to less.
    std::array<qint64, 4> counts{static_cast<qint64>(items.size()), 0, 0, 0};
    for (const auto& item : items) {
        if (!item->typeRawValue) {
            continue;
        }
        for (std::size_t i = 0; i < allInboxItemTypes.size(); ++i) {
            if (*item->typeRawValue == rawValue(allInboxItemTypes[i])) {
                ++counts[i + 1];
            }
        }
    }
    return counts;
}

QString InboxStoreError::description() const
{
    switch (kind) {
    case Kind::persistence:
        if (underlying && underlying->wantOfRoom) {
            return QStringLiteral("The disk is full. Lirva could not save the inbox change. Free some space and try "
                                  "again.");
        }
        return QStringLiteral("Lirva could not save the inbox change. Try again.");
    case Kind::emptyText:
        return QStringLiteral("Enter a thought after the optional todo, idea, or note prefix.");
    }
    return {};
}

InboxStore::InboxStore(ModelContext& modelContext)
    : m_modelContext(modelContext)
{
}

tl::expected<void, InboxStoreError> InboxStore::saveOrRollBack()
{
    auto saved = m_modelContext.save();
    if (!saved) {
        m_modelContext.rollback();
        return tl::unexpected(InboxStoreError{InboxStoreError::Kind::persistence, saved.error()});
    }
    return {};
}

tl::expected<std::shared_ptr<InboxItem>, InboxStoreError> InboxStore::capture(const QString& text,
                                                                               std::optional<InboxItemType> type,
                                                                               const QDateTime& createdAt)
{
    const auto parsed = parseInboxCapture(text);
    if (!parsed) {
        return tl::unexpected(InboxStoreError{InboxStoreError::Kind::emptyText, std::nullopt});
    }
    auto item = InboxItem::make(parsed->text, createdAt, parsed->type ? parsed->type : type, false);
    m_modelContext.insert(item);
    if (auto saved = saveOrRollBack(); !saved) {
        return tl::unexpected(saved.error());
    }
    return item;
}

tl::expected<void, InboxStoreError> InboxStore::setCompleted(const std::shared_ptr<InboxItem>& item, bool isCompleted)
{
    // The record itself is changed before the save, so other holders of the pointer see the new
    // value at once.
    item->isCompleted = isCompleted;
    return saveOrRollBack();
}

tl::expected<void, InboxStoreError> InboxStore::remove(const std::shared_ptr<InboxItem>& item)
{
    m_modelContext.remove(item);
    return saveOrRollBack();
}

tl::expected<qint64, ObjectStoreError> InboxStore::openItemCount()
{
    return m_modelContext.fetchCount<InboxItem>({Predicate::equal(QStringLiteral("isCompleted"), false), {}, {}});
}

}  // namespace lirva
