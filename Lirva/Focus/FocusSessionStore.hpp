#pragma once

#include "App/WallClock.hpp"
#include "Focus/FocusSession.hpp"
#include "Focus/FocusTimerSnapshot.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <optional>

namespace lirva {

/// A history record that could not be deleted: the failed save's error and
/// the Focus page's sentence for it.
struct FocusSessionDeletionError {
    ObjectStoreError underlying;

    QString description() const;
};

/// Writes each transition of the running focus session into its record,
/// finds the current record again at launch, and deletes history records.
class FocusSessionStore {
public:
    explicit FocusSessionStore(ModelContext& modelContext, WallClock now = systemWallClock());

    ModelContext& modelContext() const { return m_modelContext; }
    const std::shared_ptr<FocusSession>& currentSession() const { return m_currentSession; }

    /// The newest current record as a snapshot; it becomes the record written
    /// from now on. None when there is none or the query fails.
    std::optional<FocusTimerSnapshot> currentSnapshot();

    /// Writes the snapshot; a failed save is dropped and the change stays
    /// pending for the next save.
    void save(const FocusTimerSnapshot& snapshot);

    /// Deletes a history record; the current record is left alone. A failed
    /// save is rolled back and returned.
    tl::expected<void, FocusSessionDeletionError> remove(const std::shared_ptr<FocusSession>& session);

private:
    void resetCurrentSession(const QDateTime& now);

    ModelContext& m_modelContext;
    WallClock m_now;
    std::shared_ptr<FocusSession> m_currentSession;
};

}  // namespace lirva
