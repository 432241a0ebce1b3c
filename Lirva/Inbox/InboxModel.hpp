#pragma once

#include "Inbox/InboxItem.hpp"
#include "Inbox/InboxStore.hpp"
#include "Pasteboard/Pasteboarding.hpp"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace lirva {

/// The inbox state shared by the capture field, the Inbox page, the menu and
/// the controller: the draft, the filter, the open count and the last errors.
class InboxModel : public QObject {
    Q_OBJECT

public:
    /// Without a pasteboard, copies fail with their message.
    explicit InboxModel(std::shared_ptr<Pasteboarding> pasteboard = nullptr, QObject* parent = nullptr);

    static QString stillStartingMessage() { return QStringLiteral("The inbox is still starting. Try again."); }

    const QString& draft() const { return m_draft; }
    const std::optional<InboxItemType>& draftType() const { return m_draftType; }
    InboxFilter filter() const { return m_filter; }
    qint64 openItemCount() const { return m_openItemCount; }
    const std::optional<QString>& captureErrorMessage() const { return m_captureErrorMessage; }
    const std::optional<QString>& itemActionErrorMessage() const { return m_itemActionErrorMessage; }

    void setDraft(const QString& draft);
    void setDraftType(const std::optional<InboxItemType>& type);
    void setFilter(InboxFilter filter);
    void setCaptureErrorMessage(const std::optional<QString>& message);
    void setItemActionErrorMessage(const std::optional<QString>& message);

    InboxStore* store() const { return m_store.get(); }
    void setStore(std::shared_ptr<InboxStore> store) { m_store = std::move(store); }

    bool saveDraft(const QDateTime& createdAt);
    void clearCaptureError() { setCaptureErrorMessage(std::nullopt); }
    void refreshOpenItemCount();
    void toggleCompletion(const std::shared_ptr<InboxItem>& item);
    void remove(const std::shared_ptr<InboxItem>& item);
    bool copy(const QString& text, const QString& label);
    /// Copies the item's whole text.
    bool copyItem(const std::shared_ptr<InboxItem>& item);
    /// The items as a Markdown checklist, one line each, no final line feed.
    bool copyAll(const std::vector<std::shared_ptr<InboxItem>>& items);

signals:
    void draftChanged();
    void draftTypeChanged();
    void filterChanged();
    void openItemCountChanged();
    void captureErrorMessageChanged();
    void itemActionErrorMessageChanged();

private:
    void setOpenItemCount(qint64 count);

    std::shared_ptr<Pasteboarding> m_pasteboard;
    std::shared_ptr<InboxStore> m_store;
    QString m_draft;
    std::optional<InboxItemType> m_draftType;
    InboxFilter m_filter = InboxFilter::all;
    qint64 m_openItemCount = 0;
    std::optional<QString> m_captureErrorMessage;
    std::optional<QString> m_itemActionErrorMessage;
};

/// The checklist text of `items`.
QString inboxChecklist(const std::vector<std::shared_ptr<InboxItem>>& items);

}  // namespace lirva
