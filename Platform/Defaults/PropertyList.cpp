#include "Defaults/PropertyList.hpp"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace lirva::plist {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateUnixSeconds = 978307200;

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

tl::expected<QVariant, ReadError> fromNode(plist_t node, int depth)
{
    if (depth > 64) {
        return tl::unexpected(ReadError{QStringLiteral("The property list is nested too deeply.")});
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 unsigned bits; signed values
        // arrive as their two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qlonglong>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        QString value = QString::fromUtf8(text ? text : "");
        free(text);
        return QVariant(value);
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray value(bytes, static_cast<qsizetype>(length));
        free(bytes);
        return QVariant(value);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const qint64 ms = (referenceDateUnixSeconds + seconds) * 1000 + microseconds / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            auto element = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!element) {
                return element;
            }
            list.append(*element);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            auto converted = fromNode(value, depth + 1);
            if (!converted) {
                free(key);
                free(iter);
                return converted;
            }
            map.insert(QString::fromUtf8(key ? key : ""), *converted);
            free(key);
        }
        free(iter);
        return QVariant(map);
    }
    default:
        return tl::unexpected(ReadError{QStringLiteral("The property list holds a value of an unsupported kind.")});
    }
}

plist_t toNode(const QVariant& value, int depth)
{
    if (depth > 64) {
        return nullptr;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        // No signed constructor in this libplist: the unsigned one carries the bits.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double: {
        const double real = value.toDouble();
        return plist_new_real(real);
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            return nullptr;
        }
        const qint64 ms = date.toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000;
        qint64 seconds = ms / 1000;
        qint64 remainder = ms % 1000;
        if (remainder < 0) {
            seconds -= 1;
            remainder += 1000;
        }
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) {
            return nullptr;
        }
        return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(remainder * 1000));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& element : value.toList()) {
            plist_t node = toNode(element, depth + 1);
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = toNode(it.value(), depth + 1);
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

bool looksLikeCompleteXml(const QByteArray& document)
{
    // libplist accepts a document cut short; a complete one ends with its
    // closing tag.
    return document.trimmed().endsWith("</plist>");
}

}  // namespace

tl::expected<QVariant, ReadError> parse(const QByteArray& document)
{
    if (document.isEmpty()) {
        return tl::unexpected(ReadError{QStringLiteral("The property list is empty.")});
    }
    if (document.size() > std::numeric_limits<uint32_t>::max() / 2) {
        return tl::unexpected(ReadError{QStringLiteral("The property list is too large.")});
    }
    const auto length = static_cast<uint32_t>(document.size());
    const bool binary = plist_is_binary(document.constData(), length) != 0;
    if (!binary && !looksLikeCompleteXml(document)) {
        return tl::unexpected(ReadError{QStringLiteral("The property list is incomplete or not a property list.")});
    }
    plist_t raw = nullptr;
    if (binary) {
        plist_from_bin(document.constData(), length, &raw);
    } else {
        plist_from_xml(document.constData(), length, &raw);
    }
    Node root(raw);
    if (!root) {
        return tl::unexpected(ReadError{QStringLiteral("The property list could not be parsed.")});
    }
    return fromNode(root.get(), 0);
}

tl::expected<QVariant, ReadError> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return tl::unexpected(ReadError{QStringLiteral("The file could not be read: %1").arg(file.errorString())});
    }
    return parse(file.readAll());
}

QByteArray serializeBinary(const QVariant& value)
{
    const QVariant canonical = normalized(value);
    if (!canonical.isValid()) {
        return {};
    }
    Node root(toNode(canonical, 0));
    if (!root) {
        return {};
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    free(bytes);
    return result;
}

QVariant normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? QVariant(value.toDateTime().toUTC()) : QVariant();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max())) {
            return {};
        }
        return QVariant(static_cast<qlonglong>(unsignedValue));
    }
    case QMetaType::Float:
        return QVariant(static_cast<double>(value.toFloat()));
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList()) {
            list.append(text);
        }
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            QVariant canonical = normalized(element);
            if (!canonical.isValid()) {
                return {};
            }
            list.append(canonical);
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            QVariant canonical = normalized(it.value());
            if (!canonical.isValid()) {
                return {};
            }
            map.insert(it.key(), canonical);
        }
        return map;
    }
    default:
        return {};
    }
}

}  // namespace lirva::plist
