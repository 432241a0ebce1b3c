#pragma once

#include "Focus/FocusSession.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QAbstractListModel>
#include <QDialog>

#include <optional>

class QListView;
class QStackedLayout;

namespace lirva {

class ContentUnavailableView;

/// The names of the stored sessions, newest first, each with its date to
/// the second and its length as its description and tooltip (two sessions of
/// one name differ in them), read a page at a time:
/// the first page when made, the next whenever the list asks for more, and
/// the pages read so far again after every change of the store. Rows that
/// stay are updated in place, so the list keeps its place.
class SessionHistoryList : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr qsizetype pageSize = 100;

    explicit SessionHistoryList(ModelContext& modelContext, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const QStringList& names() const { return m_names; }
    /// The last read's failure; no rows are listed while it stands.
    const std::optional<ObjectStoreError>& error() const { return m_error; }
    /// Reads the pages read so far (at least one) again.
    void refresh();

signals:
    /// After each read, whether or not it changed a row.
    void didRead();

private:
    /// Names and details of the sessions read, in order.
    struct Rows {
        QStringList names;
        QStringList details;
    };

    tl::expected<Rows, ObjectStoreError> read(qsizetype offset, qsizetype limit) const;
    void replaceRows(Rows rows);

    ModelContext& m_modelContext;
    QStringList m_names;
    QStringList m_details;
    std::optional<ObjectStoreError> m_error;
    bool m_mayHaveMore = false;
};

/// The sheet of every stored session, newest first, the current one
/// included. It follows the store while it is open.
class SessionHistoryView : public QDialog {
    Q_OBJECT

public:
    explicit SessionHistoryView(ModelContext& modelContext, QWidget* parent = nullptr);

    /// The names listed so far, in order; empty while the sheet shows its
    /// empty or error state.
    QStringList listedNames() const;
    ContentUnavailableView* emptyState() const { return m_emptyState; }
    /// Shown in place of the list while the store cannot be read.
    ContentUnavailableView* errorState() const { return m_errorState; }
    QListView* list() const { return m_list; }
    SessionHistoryList* sessions() const { return m_sessions; }

private:
    void reload();

    SessionHistoryList* m_sessions = nullptr;
    QStackedLayout* m_content = nullptr;
    ContentUnavailableView* m_emptyState = nullptr;
    ContentUnavailableView* m_errorState = nullptr;
    QListView* m_list = nullptr;
};

}  // namespace lirva
