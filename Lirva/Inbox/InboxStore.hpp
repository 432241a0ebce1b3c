#pragma once

#include "Inbox/InboxItem.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <tl/expected.hpp>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace lirva {

/// A typed line split into its body and the type its prefix named.
struct InboxCapture {
    QString text;
    std::optional<InboxItemType> type;

    bool operator==(const InboxCapture&) const = default;
};

/// The capture-prefix rule: an optional leading "todo", "idea" or "note" (any
/// case) followed by ":" or one white-space character types the thought.
/// None when nothing is left to save.
std::optional<InboxCapture> parseInboxCapture(const QString& text);

/// Counts of a list of items: all, todo, idea, note.
std::array<qint64, 4> inboxItemCounts(const std::vector<std::shared_ptr<InboxItem>>& items);

struct InboxStoreError {
    enum class Kind { persistence, emptyText };
    Kind kind = Kind::persistence;
    /// The failed save's error; never shown, only whether it found the
    /// disk full is told.
    std::optional<ObjectStoreError> underlying;

    QString description() const;
};

/// Writes inbox records: capture, completion, deletion, and the open count.
/// Every operation ends with the context saved or rolled back.
class InboxStore {
public:
    explicit InboxStore(ModelContext& modelContext);

    ModelContext& modelContext() const { return m_modelContext; }

    tl::expected<std::shared_ptr<InboxItem>, InboxStoreError> capture(const QString& text,
                                                                     std::optional<InboxItemType> type,
                                                                     const QDateTime& createdAt);
    tl::expected<void, InboxStoreError> setCompleted(const std::shared_ptr<InboxItem>& item, bool isCompleted);
    tl::expected<void, InboxStoreError> remove(const std::shared_ptr<InboxItem>& item);
    tl::expected<qint64, ObjectStoreError> openItemCount();

private:
    tl::expected<void, InboxStoreError> saveOrRollBack();

    ModelContext& m_modelContext;
};

}  // namespace lirva
