#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace lirva {

/// The kinds of field a record type can declare.
enum class FieldType { text, integer, real, boolean, date, data };

/// A field value in its stored form: how it is bound, compared and kept as
/// the last saved state. Texts are UTF-8, dates milliseconds since the Unix
/// epoch, Booleans 0 or 1.
///
/// A `preview` is the start of a longer text that was left unread (UTF-8,
/// cut between characters): it stands for the stored text, equals only the
/// same preview, and is never written.
struct StoredValue {
    enum class Kind { null, integer, real, text, blob, preview };

    Kind kind = Kind::null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;

    static StoredValue null() { return {}; }
    static StoredValue ofInteger(qint64 value) { return {Kind::integer, value, 0, {}}; }
    static StoredValue ofReal(double value) { return {Kind::real, 0, value, {}}; }
    static StoredValue ofText(QByteArray utf8) { return {Kind::text, 0, 0, std::move(utf8)}; }
    static StoredValue ofBlob(QByteArray data) { return {Kind::blob, 0, 0, std::move(data)}; }
    static StoredValue ofPreview(QByteArray utf8) { return {Kind::preview, 0, 0, std::move(utf8)}; }

    bool isNull() const { return kind == Kind::null; }
    bool operator==(const StoredValue& other) const;
};

/// Orders stored values as the database does: null, then numbers, then
/// texts (by bytes), then data.
int compareStored(const StoredValue& a, const StoredValue& b);

/// Converts a field value (an invalid QVariant for none) to its stored form.
/// Returns none when the value cannot be a value of `type`.
std::optional<StoredValue> encodeField(FieldType type, const QVariant& value);

/// Converts a stored value back into the field's QVariant form. Values of
/// another kind (a damaged or hand-edited file) are converted leniently.
QVariant decodeField(FieldType type, const StoredValue& stored);

}  // namespace lirva
