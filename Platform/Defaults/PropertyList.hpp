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
    QString message;
};

/// Parses a binary or XML property list. Truncated XML, an empty document and
/// values of kinds we do not model are reported rather than half-read.
tl::expected<QVariant, ReadError> parse(const QByteArray& document);

/// Reads and parses a file; an unreadable file is an error.
tl::expected<QVariant, ReadError> readFile(const QString& path);

/// Serialises to the binary format (which keeps sub-second dates).
/// Returns an empty array when `value` holds something that is not a
/// property-list value.
QByteArray serializeBinary(const QVariant& value);

/// Converts the usual Qt numeric and list types to the canonical forms above
/// (int -> qlonglong, float -> double, QStringList -> QVariantList, ...).
/// Returns an invalid QVariant when the value cannot be represented.
QVariant normalized(const QVariant& value);

}  // namespace lirva::plist
