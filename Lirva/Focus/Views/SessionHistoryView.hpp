#pragma once

#include "Focus/FocusSession.hpp"
#include "ObjectStore/LiveQuery.hpp"

#include <QDialog>

class QListWidget;
class QStackedLayout;

namespace lirva {

class ContentUnavailableView;

/// The sheet of every stored session, newest first, the current one
/// included. It follows the store while it is open.
class SessionHistoryView : public QDialog {
    Q_OBJECT

public:
    explicit SessionHistoryView(ModelContext& modelContext, QWidget* parent = nullptr);

    /// The names listed, in order; empty while the sheet shows its empty or
    /// error state.
    QStringList listedNames() const;
    ContentUnavailableView* emptyState() const { return m_emptyState; }
    /// Shown in place of the list while the store cannot be read.
    ContentUnavailableView* errorState() const { return m_errorState; }
    QListWidget* list() const { return m_list; }

private:
    void reload();

    LiveQuery<FocusSession> m_sessions;
    QStackedLayout* m_content = nullptr;
    ContentUnavailableView* m_emptyState = nullptr;
    ContentUnavailableView* m_errorState = nullptr;
    QListWidget* m_list = nullptr;
};

}  // namespace lirva
