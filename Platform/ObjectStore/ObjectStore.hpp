#pragma once

#include "ObjectStore/EntityDescription.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "ObjectStore/ObjectStoreError.hpp"

#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace lirva {

/// One object store: a container over one SQLite file (or memory) for a
/// fixed set of record types, with one main context.
///
/// Each record type is a table named after it with a column per field; new
/// fields are added to existing tables when the store opens. The file uses
/// write-ahead logging; every value reaches SQL as a bound parameter. A new
/// file on a disk without room for its tables still opens (see
/// `waitsForRoom`), and so does a current one, whose reads work and whose
/// saves fail while the disk is full. A store that cannot be opened because
/// its disk is full or read-only says so, and what to do.
class ObjectStore {
public:
    /// What SQLite's quick check (every page readable and well formed) says
    /// of a store file.
    struct IntegrityReport {
        enum class Outcome {
            sound,
            damaged,
            unknown,  ///< missing, or not readable on a connection of its own
        };
        Outcome outcome = Outcome::unknown;
        QString detail;  ///< what SQLite found, for a damaged file
    };

    struct Configuration {
        std::vector<const EntityDescription*> entities;
        QString path;               ///< the store file; ignored in memory
        bool inMemoryOnly = false;  ///< nothing touches the disk
        /// Open an existing file without writing to it, as outside input:
        /// SQLite's defensive mode on and its schema untrusted. Saves fail.
        bool readOnly = false;
        /// The file's quick check, when one was started beforehand (it reads
        /// the whole file, so the application starts it on another thread
        /// while it starts up). An unknown answer, or none, makes the open
        /// check the file itself.
        std::shared_future<IntegrityReport> integrity{};
    };

    /// Runs the quick check on `path` with a read-only connection of its
    /// own. Any thread; writes nothing.
    static IntegrityReport checkIntegrity(const QString& path);

    static tl::expected<std::unique_ptr<ObjectStore>, ObjectStoreError> open(Configuration configuration);

    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    ModelContext& mainContext() { return *m_context; }
    const Configuration& configuration() const { return m_configuration; }

    /// True while a new store has had no room on the disk for its folder,
    /// its file or its tables: they stand in memory, empty, and every
    /// save first tries to make them, failing as any save on a full disk
    /// does until it can.
    bool waitsForRoom() const { return m_waitsForRoom; }

private:
    ObjectStore(Configuration configuration, sqlite3* database);
    /// A store whose folder or file the disk has no room for yet: its
    /// tables stand in memory until a save finds room (`problem` says why
    /// it could not be made, should even that fail).
    static tl::expected<std::unique_ptr<ObjectStore>, ObjectStoreError> standInMemory(Configuration configuration,
                                                                                      const QString& problem);
    /// Makes the folder, the file and the tables that had no room, as far
    /// as there is room now; says why not, and whether for want of room.
    std::optional<ObjectStoreError> prepareWhenRoom();

    Configuration m_configuration;
    sqlite3* m_database = nullptr;
    std::unique_ptr<ModelContext> m_context;
    bool m_waitsForRoom = false;
    /// False while the store stands wholly in memory, its file not made yet.
    bool m_onFile = true;
};

}  // namespace lirva
