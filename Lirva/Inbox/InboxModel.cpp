/*
 * Holds the inbox's draft, filter, open count and error messages, and carries out capturing,
 * completing, removing and copying. Capturing, completing and removing need the store and report a
 * still-starting message until it is there; copying works without it. After a success the open
 * count is read again from the store rather than adjusted by one. Capture failures and item action
 * failures have separate messages, so a success of one kind does not clear the other's error.
 */
#include "Inbox/InboxModel.hpp"

#include "App/ObservedValue.hpp"

#include <QStringList>

#include <algorithm>

namespace lirva {

// A completed item "Buy milk" gives "- [x] Buy milk", an open one "- [ ] Buy milk". Lines are
// joined without a final line break.
QString inboxChecklist(const std::vector<std::shared_ptr<InboxItem>>& items)
{
    QStringList lines;
    for (const auto& item : items) {
        lines << QStringLiteral("- [") + (item->isCompleted ? QStringLiteral("x") : QStringLiteral(" "))
                     + QStringLiteral("] ") + item->text;
    }
    return lines.join(u'\n');
}

InboxModel::InboxModel(std::shared_ptr<Pasteboarding> pasteboard, QObject* parent)
    : QObject(parent)
    , m_pasteboard(std::move(pasteboard))
{
}

void InboxModel::setDraft(const QString& draft)
{
    setObserved(this, m_draft, draft, &InboxModel::draftChanged);
}

void InboxModel::setDraftType(const std::optional<InboxItemType>& type)
{
    setObserved(this, m_draftType, type, &InboxModel::draftTypeChanged);
}

void InboxModel::setFilter(InboxFilter filter)
{
    setObserved(this, m_filter, filter, &InboxModel::filterChanged);
}

void InboxModel::setOpenItemCount(qint64 count)
{
    setObserved(this, m_openItemCount, count, &InboxModel::openItemCountChanged);
}

void InboxModel::setCaptureErrorMessage(const std::optional<QString>& message)
{
    setObserved(this, m_captureErrorMessage, message, &InboxModel::captureErrorMessageChanged);
}

void InboxModel::setItemActionErrorMessage(const std::optional<QString>& message)
{
    setObserved(this, m_itemActionErrorMessage, message, &InboxModel::itemActionErrorMessageChanged);
}

bool InboxModel::saveDraft(const QDateTime& createdAt)
{
    if (!m_store) {
        setCaptureErrorMessage(stillStartingMessage());
        return false;
    }
    auto captured = m_store->capture(m_draft, m_draftType, createdAt);
    if (!captured) {
        setCaptureErrorMessage(captured.error().description());
        return false;
    }
    // From here on the capture has succeeded. The early returns above leave the draft and its type
    // in place, so the user can try again without retyping.
    refreshOpenItemCount();
    setDraft(QString());
    setDraftType(std::nullopt);
    setCaptureErrorMessage(std::nullopt);
    return true;
}

void InboxModel::refreshOpenItemCount()
{
    if (!m_store) {
        return;
    }
    // If the count cannot be read, the previous one stays and no message is set, since the action
    // before it did succeed.
    if (auto count = m_store->openItemCount()) {
        setOpenItemCount(*count);
    }
}

void InboxModel::toggleCompletion(const std::shared_ptr<InboxItem>& item)
{
    if (!m_store) {
        setItemActionErrorMessage(stillStartingMessage());
        return;
    }
    // The new state is the opposite of the item's current one. On failure the count is not read
    // again.
    if (auto done = m_store->setCompleted(item, !item->isCompleted); !done) {
        setItemActionErrorMessage(done.error().description());
        return;
    }
    refreshOpenItemCount();
    setItemActionErrorMessage(std::nullopt);
}

void InboxModel::remove(const std::shared_ptr<InboxItem>& item)
{
    if (!m_store) {
        setItemActionErrorMessage(stillStartingMessage());
        return;
    }
    if (auto done = m_store->remove(item); !done) {
        setItemActionErrorMessage(done.error().description());
        return;
    }
    refreshOpenItemCount();
    setItemActionErrorMessage(std::nullopt);
}

bool InboxModel::copy(const QString& text, const QString& label)
{
    bool taken = false;
    if (m_pasteboard) {
        // Cleared before writing, and again if the write is refused, so that no partial contents
        // remain. Without a pasteboard `taken` stays false and the same message is shown.
        m_pasteboard->clearContents();
        taken = m_pasteboard->setString(text);
        if (!taken) {
            m_pasteboard->clearContents();
        }
    }
    if (!taken) {
        setItemActionErrorMessage(QStringLiteral("Lirva could not copy %1. Try again.").arg(label));
        return false;
    }
    setItemActionErrorMessage(std::nullopt);
    return true;
}

bool InboxModel::copyItem(const std::shared_ptr<InboxItem>& item)
{
    const QString label = QStringLiteral("this item");
    // Never a part of the text for the whole of it.
    if (!item->text.load()) {
        setItemActionErrorMessage(QStringLiteral("Lirva could not copy %1. Try again.").arg(label));
        return false;
    }
    return copy(item->text, label);
}

bool InboxModel::copyAll(const std::vector<std::shared_ptr<InboxItem>>& items)
{
    // Nothing to copy: the pasteboard and any earlier message stay as they are.
    if (items.empty()) {
        return false;
    }
    const QString label = QStringLiteral("the inbox");
    // Every text is loaded before the checklist is built, because inboxChecklist() has no way to
    // report a failure. The first text that fails to load stops the check, and nothing is copied.
    if (!std::all_of(items.begin(), items.end(), [](const auto& item) { return item->text.load(); })) {
        setItemActionErrorMessage(QStringLiteral("Lirva could not copy %1. Try again.").arg(label));
        return false;
    }
    return copy(inboxChecklist(items), label);
}

}  // namespace lirva
