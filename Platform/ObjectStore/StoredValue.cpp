/*
 * Converts field values between QVariant and their stored form, and compares stored values.
 * Encoding is strict: a value of the wrong type is refused and not converted. Decoding is lenient
 * and turns what it finds into the declared type, falling back to zero, false or no value.
 * Equality and ordering answer different questions, so two values that compareStored ranks as
 * equal may still be unequal under operator==.
 */
#include "ObjectStore/StoredValue.hpp"

#include <QTimeZone>

#include <cmath>
#include <cstring>

namespace lirva {
namespace {

// Integers and reals share a rank so that they are ordered by numeric value, and a preview shares
// the rank of texts so that it is ordered among them by its bytes.
int kindRank(StoredValue::Kind kind)
{
    switch (kind) {
    case StoredValue::Kind::null:
        return 0;
    case StoredValue::Kind::integer:
    case StoredValue::Kind::real:
        return 1;
    case StoredValue::Kind::text:
    case StoredValue::Kind::preview:
        return 2;
    case StoredValue::Kind::blob:
        return 3;
    }
    return 0;
}

int compareBytes(const QByteArray& a, const QByteArray& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    // memcmp compares bytes as unsigned, so UTF-8 bytes above 0x7f come after ASCII. When the
    // common part is equal the shorter array comes first: "ab" before "abc".
    const int result = common > 0 ? std::memcmp(a.constData(), b.constData(), static_cast<size_t>(common)) : 0;
    if (result != 0) {
        return result < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// Meaningful for the two number kinds only. Integers beyond 2^53 may be rounded.
double asDouble(const StoredValue& value)
{
    return value.kind == StoredValue::Kind::integer ? static_cast<double>(value.integer) : value.real;
}

}  // namespace

bool StoredValue::operator==(const StoredValue& other) const
{
    // Kinds must match exactly: integer 1 differs from real 1.0, and a preview differs from a text
    // with the same bytes, though compareStored gives 0 for both pairs.
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::null:
        return true;
    case Kind::integer:
        return integer == other.integer;
    case Kind::real:
        // NaN is unequal to itself in C++, so it is matched explicitly; otherwise a value holding
        // NaN would differ from its own copy.
        return real == other.real || (std::isnan(real) && std::isnan(other.real));
    case Kind::text:
    case Kind::blob:
    case Kind::preview:
        return bytes == other.bytes;
    }
    return false;
}

int compareStored(const StoredValue& a, const StoredValue& b)
{
    const int rankA = kindRank(a.kind);
    const int rankB = kindRank(b.kind);
    if (rankA != rankB) {
        return rankA < rankB ? -1 : 1;
    }
    // The ranks are equal from here on, so when `a` is a number `b` is one too, though perhaps of
    // the other kind.
    switch (a.kind) {
    case StoredValue::Kind::null:
        return 0;
    case StoredValue::Kind::integer:
    case StoredValue::Kind::real:
        // Two integers are compared without going through double, which would make
        // 9007199254740992 and 9007199254740993 equal.
        if (a.kind == StoredValue::Kind::integer && b.kind == StoredValue::Kind::integer) {
            return a.integer == b.integer ? 0 : (a.integer < b.integer ? -1 : 1);
        } else {
            const double x = asDouble(a);
            const double y = asDouble(b);
            return x == y ? 0 : (x < y ? -1 : 1);
        }
    case StoredValue::Kind::text:
    case StoredValue::Kind::blob:
    case StoredValue::Kind::preview:
        return compareBytes(a.bytes, b.bytes);
    }
    return 0;
}

std::optional<StoredValue> encodeField(FieldType type, const QVariant& value)
{
    // No value is a valid input for every field type and gives a stored null. An empty optional
    // means something else: the value was refused.
    if (!value.isValid()) {
        return StoredValue::null();
    }
    switch (type) {
    case FieldType::text:
        // The exact type is checked because QVariant would otherwise convert, for example turning
        // the number 5 into the text "5".
        if (value.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return StoredValue::ofText(value.toString().toUtf8());
    case FieldType::integer:
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::Short:
            return StoredValue::ofInteger(value.toLongLong());
        default:
            return std::nullopt;
        }
    // Whole numbers are accepted here and stored as reals, so an Int 3 is kept as 3.0.
    case FieldType::real:
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::LongLong:
        case QMetaType::Int:
            return StoredValue::ofReal(value.toDouble());
        default:
            return std::nullopt;
        }
    case FieldType::boolean:
        if (value.typeId() != QMetaType::Bool) {
            return std::nullopt;
        }
        return StoredValue::ofInteger(value.toBool() ? 1 : 0);
    case FieldType::date: {
        if (value.typeId() != QMetaType::QDateTime) {
            return std::nullopt;
        }
        const QDateTime date = value.toDateTime();
        // An invalid date counts as no value and is not refused.
        if (!date.isValid()) {
            return StoredValue::null();
        }
        // Only the instant is kept, not the time zone: 01:00 at +01:00 on 1 January 1970 is stored
        // as 0 and decoded as midnight UTC.
        return StoredValue::ofInteger(date.toMSecsSinceEpoch());
    }
    case FieldType::data:
        if (value.typeId() != QMetaType::QByteArray) {
            return std::nullopt;
        }
        return StoredValue::ofBlob(value.toByteArray());
    }
    return std::nullopt;
}

QVariant decodeField(FieldType type, const StoredValue& stored)
{
    using Kind = StoredValue::Kind;
    if (stored.kind == Kind::null) {
        return {};
    }
    switch (type) {
    case FieldType::text:
        switch (stored.kind) {
        case Kind::integer:
            return QString::number(stored.integer);
        case Kind::real:
            return QString::number(stored.real);
        default:
            return QString::fromUtf8(stored.bytes);
        }
    case FieldType::integer:
        switch (stored.kind) {
        case Kind::integer:
            return QVariant(static_cast<qlonglong>(stored.integer));
        case Kind::real:
            // Converting a double outside the range of qlonglong is undefined, so the limit sits
            // just below 2^63 (about 9.223e18). NaN, infinities and larger values give 0; others
            // lose their fraction, so 2.9 gives 2.
            return std::isfinite(stored.real) && std::fabs(stored.real) < 9.2e18
                       ? QVariant(static_cast<qlonglong>(stored.real))
                       : QVariant(qlonglong(0));
        default:
            // Text that is not a whole number gives 0: " 42 " reads as 42, but "4.5" as 0.
            return QVariant(QString::fromUtf8(stored.bytes).trimmed().toLongLong());
        }
    case FieldType::real:
        switch (stored.kind) {
        case Kind::integer:
            return QVariant(static_cast<double>(stored.integer));
        case Kind::real:
            return QVariant(stored.real);
        default:
            return QVariant(QString::fromUtf8(stored.bytes).trimmed().toDouble());
        }
    case FieldType::boolean:
        switch (stored.kind) {
        case Kind::integer:
            return QVariant(stored.integer != 0);
        case Kind::real:
            return QVariant(stored.real != 0.0);
        default: {
            // Case and surrounding space are ignored, so " Yes" is true; text other than these
            // three words, such as "on", is false.
            const QByteArray text = stored.bytes.trimmed().toLower();
            return QVariant(text == "1" || text == "true" || text == "yes");
        }
        }
    case FieldType::date:
        switch (stored.kind) {
        case Kind::integer:
            return QDateTime::fromMSecsSinceEpoch(stored.integer, Qt::UTC);
        case Kind::real:
            // Fractions of a millisecond are rounded, so 1500.6 becomes 1501. NaN and infinities
            // name no instant and give no value.
            return std::isfinite(stored.real)
                       ? QVariant(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(stored.real)), Qt::UTC))
                       : QVariant();
        default: {
            // An offset in the text is honoured: 10:00 at +02:00 becomes 08:00 UTC. Text without
            // one is read as local time.
            const QDateTime parsed = QDateTime::fromString(QString::fromUtf8(stored.bytes), Qt::ISODateWithMs);
            return parsed.isValid() ? QVariant(parsed.toUTC()) : QVariant();
        }
        }
    case FieldType::data:
        switch (stored.kind) {
        case Kind::text:
        case Kind::blob:
            return QVariant(stored.bytes);
        // Numbers have no bytes to give, and a preview holds only part of its text, so both give
        // no value.
        default:
            return {};
        }
    }
    return {};
}

}  // namespace lirva
