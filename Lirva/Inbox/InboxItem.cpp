/*
 * Turns inbox types and filters into fixed strings and back, and describes InboxItem to the object
 * store. The type strings are stored with the items, so changing one would make items already
 * saved under it read as having no type. The parsers search through rawValue(), which leaves one
 * place where each string is written.
 */
#include "Inbox/InboxItem.hpp"

namespace lirva {

QString rawValue(InboxItemType type)
{
    switch (type) {
    case InboxItemType::todo:
        return QStringLiteral("todo");
    case InboxItemType::idea:
        return QStringLiteral("idea");
    case InboxItemType::note:
        return QStringLiteral("note");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new type is missing from the switch.
    return {};
}

std::optional<InboxItemType> inboxItemTypeFromRawValue(const QString& raw)
{
    for (InboxItemType type : allInboxItemTypes) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

QString rawValue(InboxFilter filter)
{
    switch (filter) {
    case InboxFilter::all:
        return QStringLiteral("all");
    case InboxFilter::todo:
        return QStringLiteral("todo");
    case InboxFilter::idea:
        return QStringLiteral("idea");
    case InboxFilter::note:
        return QStringLiteral("note");
    }
    return {};
}

std::optional<InboxFilter> inboxFilterFromRawValue(const QString& raw)
{
    // The filters are listed by hand: a new one must be added here as well as in rawValue(), or
    // its string will not be recognised.
    for (InboxFilter filter : {InboxFilter::all, InboxFilter::todo, InboxFilter::idea, InboxFilter::note}) {
        if (rawValue(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

const EntityDescription& InboxItem::entity()
{
    // Built on the first call and shared by all later ones. Each index ends in createdAt,
    // descending, so items of one type or completion state can be read newest first.
    static const EntityDescription description = Entity<InboxItem>(QStringLiteral("InboxItem"))
                                                      .field(QStringLiteral("text"), &InboxItem::text)
                                                      .field(QStringLiteral("createdAt"), &InboxItem::createdAt)
                                                      .field(QStringLiteral("typeRawValue"), &InboxItem::typeRawValue)
                                                      .field(QStringLiteral("isCompleted"), &InboxItem::isCompleted)
                                                      .index({IndexedField::descendingField(QStringLiteral("createdAt"))})
                                                      .index({QStringLiteral("isCompleted"),
                                                              IndexedField::descendingField(QStringLiteral("createdAt"))})
                                                      // The Inbox page's filters: their counts and pages.
                                                      .index({QStringLiteral("typeRawValue"),
                                                              IndexedField::descendingField(QStringLiteral("createdAt"))})
                                                      .build();
    return description;
}

std::shared_ptr<InboxItem> InboxItem::make(const QString& text, const QDateTime& createdAt,
                                           std::optional<InboxItemType> type, bool isCompleted)
{
    auto item = std::make_shared<InboxItem>();
    item->text = text;
    item->createdAt = createdAt;
    // Without a type the field is left untouched rather than given an empty string.
    if (type) {
        item->typeRawValue = rawValue(*type);
    }
    item->isCompleted = isCompleted;
    return item;
}

std::optional<InboxItemType> InboxItem::type() const
{
    // No stored string and an unknown one both read as no type.
    return typeRawValue ? inboxItemTypeFromRawValue(*typeRawValue) : std::nullopt;
}

}  // namespace lirva
