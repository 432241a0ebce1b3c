#pragma once

#include "ObjectStore/EntityDescription.hpp"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace lirva {

/// The type of a captured thought; the raw strings are both the capture
/// prefixes and the stored values.
enum class InboxItemType { todo, idea, note };

inline constexpr std::array<InboxItemType, 3> allInboxItemTypes{InboxItemType::todo, InboxItemType::idea,
                                                               InboxItemType::note};

QString rawValue(InboxItemType type);
/// Exactly "todo", "idea" or "note"; anything else gives no type.
std::optional<InboxItemType> inboxItemTypeFromRawValue(const QString& rawValue);

/// The Inbox page's filter.
enum class InboxFilter { all, todo, idea, note };

QString rawValue(InboxFilter filter);
std::optional<InboxFilter> inboxFilterFromRawValue(const QString& rawValue);

/// One captured thought in the object store.
class InboxItem : public PersistentModel {
public:
    DeferredText text{this};
    Tracked<QDateTime> createdAt{this};
    Tracked<std::optional<QString>> typeRawValue{this};
    Tracked<bool> isCompleted{this};

    static const EntityDescription& entity();
    static std::shared_ptr<InboxItem> make(const QString& text, const QDateTime& createdAt,
                                           std::optional<InboxItemType> type, bool isCompleted);

    /// The typed view of `typeRawValue`; other strings read as no type and
    /// are kept as stored.
    std::optional<InboxItemType> type() const;
};

}  // namespace lirva
