#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <tl/expected.hpp>

namespace lirva::plist {

/// Property-list values travel as QVariant:
///   Boolean -> bool, integer -> qlonglong, real -> double, string -> QString,
///   data -> QByteArray, date -> QDateTime (UTC), array -> QVariantList,
///   dictionary -> QVariantMap.
/// Anything else is not a property-list value.

/// Why a document could not be read.
struct ReadError {
    enum class Kind {
        /// The bytes were read and are not a property list we can use.
        Malformed,
        /// The file itself could not be read (not a regular file, an I/O or
        /// permission error); its contents are unknown.
        Unreadable,
        /// There is no file at the path.
        Missing,
        /// The file is larger than the reader takes; it was not read.
        TooLarge,
    };

    QString message;
    Kind kind = Kind::Malformed;
};

/// Parses a binary or XML property list. Truncated XML, an empty document and
/// values of kinds we do not model are reported rather than half-read.
tl::expected<QVariant, ReadError> parse(const QByteArray& document);

/// The largest property-list file `readFile` takes: far above any settings
/// file, which holds a few kilobytes, and small enough to read and parse in
/// a moment.
inline constexpr qint64 maximumFileBytes = 8 * 1024 * 1024;

/// Reads and parses a file. No file at the path is a `Missing` error, a file
/// that cannot be read an `Unreadable` one, one over `maximumBytes` a
/// `TooLarge` one (its size is taken from the opened file, and no more than
/// one byte over the bound is ever read, so a file that grows meanwhile is
/// refused too), and one whose bytes do not parse a `Malformed` one.
tl::expected<QVariant, ReadError> readFile(const QString& path, qint64 maximumBytes = maximumFileBytes);

/// Serialises to the binary format (which keeps sub-second dates), in time
/// linear in the number of values. Returns an empty array when `value` holds
/// something that is not a property-list value or nests deeper than 64 levels.
QByteArray serializeBinary(const QVariant& value);

/// Converts the usual Qt numeric and list types to the canonical forms above
/// (int -> qlonglong, float -> double, QStringList -> QVariantList, ...).
/// Returns an invalid QVariant when the value cannot be represented.
QVariant normalized(const QVariant& value);

}  // namespace lirva::plist
