#pragma once

#include <QString>

namespace lirva {

/// A failure of the object store. `description()` is a sentence fit for a
/// fatal message or a model's error text.
struct ObjectStoreError {
    enum class Kind {
        open,          ///< the file or folder could not be opened or created
        foreign,       ///< the file is another program's database; left untouched
        newerVersion,  ///< the file was written by a newer version; left untouched
        damaged,       ///< the file failed its integrity check; left untouched
        schema,        ///< the tables could not be created or upgraded
        save,          ///< a save failed and was not written
        fetch,         ///< a query failed
        invalidQuery,  ///< a query names an unknown field or a value of the wrong kind
    };

    Kind kind = Kind::save;
    QString message;
    /// A save failed for want of room: no free block or inode on the disk,
    /// or the user's quota used up. Models say so in their own words.
    bool wantOfRoom = false;

    QString description() const { return message; }
};

}  // namespace lirva
