#include "Defaults/PropertyList.hpp"

#include "Defaults/PropertyListNesting.hpp"
#include "Files/FileDescriptor.hpp"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // libplist keeps the date as a real number of seconds and hands it out
        // as whole seconds truncated toward zero plus the fraction's magnitude
        // in microseconds, itself truncated: round to the nearest millisecond.
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const qint64 fraction = seconds < 0 ? -qint64(microseconds) : qint64(microseconds);
        const qint64 us = qint64(seconds) * 1000000 + fraction;
        const qint64 ms = referenceDateUnixSeconds * 1000 + static_cast<qint64>(std::llround(double(us) / 1000.0));
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_ARRAY: {
        // Walk the items with an iterator: libplist 2.2 finds the n-th item of
        // a parsed array by walking the list from its head, so indexing makes
        // reading an array quadratic in its length.
        QVariantList list;
        list.reserve(static_cast<qsizetype>(plist_array_get_size(node)));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter, &item);
            if (!item) {
                break;
            }
            auto element = fromNode(item, depth + 1);
            if (!element) {
                free(iter);
                return element;
            }
            list.append(std::move(*element));
        }
        free(iter);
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
            // Keys usually come sorted, as they were written: inserting at the
            // end then costs no search.
            map.insert(map.cend(), QString::fromUtf8(key ? key : ""), std::move(*converted));
            free(key);
        }
        free(iter);
        return QVariant(map);
    }
    default:
        return tl::unexpected(ReadError{QStringLiteral("The property list holds a value of an unsupported kind.")});
    }
}

constexpr int maximumDepth = 64;

// Whether `value` is already in the canonical forms of PropertyList.hpp, so
// that it can be written as it is.
bool isCanonical(const QVariant& value, int depth)
{
    if (depth > maximumDepth) {
        return false;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QDateTime: {
        // libplist 2.2 reads a date back through 32-bit whole seconds.
        const QDateTime date = value.toDateTime();
        if (!date.isValid() || date.timeSpec() != Qt::UTC) {
            return false;
        }
        const qint64 seconds = date.toSecsSinceEpoch() - referenceDateUnixSeconds;
        return seconds > std::numeric_limits<int32_t>::min() && seconds < std::numeric_limits<int32_t>::max();
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(),
                           [&](const QVariant& element) { return isCanonical(element, depth + 1); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(),
                           [&](const QVariant& element) { return isCanonical(element, depth + 1); });
    }
    default:
        return false;
    }
}

// Writes the binary property-list format ("bplist00") directly. libplist
// 2.2's own writer keeps its table of written objects in a hash table with a
// fixed number of buckets, so its cost grows with the square of the number of
// values: seconds for a few hundred thousand, on every assignment.
//
// Layout: the header, the objects, a table of each object's offset by its
// number, and a trailer giving the widths used and where the table starts.
// Containers refer to their elements by object number, so the width of a
// reference depends on how many objects there are: they are counted first.
// Numbers are given in pre-order; a container's bytes follow its elements'.
// Equal values are written once each, not shared.
class BinaryWriter {
public:
    /// `root` must be canonical (see isCanonical).
    static QByteArray write(const QVariant& root)
    {
        BinaryWriter writer(objectCount(root));
        const quint64 top = writer.writeObject(root);
        return writer.finish(top);
    }

private:
    explicit BinaryWriter(quint64 objectCount)
        : m_referenceSize(byteWidth(objectCount))
    {
        m_offsets.resize(objectCount);
        m_out.reserve(static_cast<qsizetype>(std::min<quint64>(objectCount * 8, 1u << 30)));
        m_out.append("bplist00");
    }

    static quint64 objectCount(const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::QVariantList: {
            quint64 count = 1;
            for (const QVariant& element : value.toList()) {
                count += objectCount(element);
            }
            return count;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            quint64 count = 1 + static_cast<quint64>(map.size());  // itself and its keys
            for (const QVariant& element : map) {
                count += objectCount(element);
            }
            return count;
        }
        default:
            return 1;
        }
    }

    static int byteWidth(quint64 value)
    {
        return value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffffu ? 4 : 8;
    }

    void appendBigEndian(quint64 value, int width)
    {
        char bytes[8];
        for (int i = 0; i < width; ++i) {
            bytes[i] = static_cast<char>((value >> ((width - 1 - i) * 8)) & 0xff);
        }
        m_out.append(bytes, width);
    }

    void appendInteger(qint64 value)
    {
        // One, two and four byte integers are unsigned; negative values take
        // the eight-byte form, in two's complement.
        const int width = value < 0 ? 8 : byteWidth(static_cast<quint64>(value));
        const int exponent = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
        m_out.append(static_cast<char>(0x10 | exponent));
        appendBigEndian(static_cast<quint64>(value), width);
    }

    void appendMarker(quint8 kind, quint64 count)
    {
        if (count < 15) {
            m_out.append(static_cast<char>(kind | count));
        } else {
            m_out.append(static_cast<char>(kind | 0x0f));
            appendInteger(static_cast<qint64>(count));
        }
    }

    void appendReal(quint8 marker, double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        m_out.append(static_cast<char>(marker));
        appendBigEndian(bits, 8);
    }

    void appendString(const QString& text)
    {
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            appendMarker(0x50, static_cast<quint64>(text.size()));
            m_out.append(text.toLatin1());
            return;
        }
        appendMarker(0x60, static_cast<quint64>(text.size()));
        for (const QChar c : text) {
            appendBigEndian(c.unicode(), 2);
        }
    }

    quint64 beginObject()
    {
        return m_next++;
    }

    void place(quint64 number)
    {
        m_offsets[number] = static_cast<quint64>(m_out.size());
    }

    void appendReferences(quint8 kind, quint64 count, const std::vector<quint64>& references)
    {
        appendMarker(kind, count);
        for (const quint64 reference : references) {
            appendBigEndian(reference, m_referenceSize);
        }
    }

    quint64 writeObject(const QVariant& value)
    {
        const quint64 number = beginObject();
        switch (value.typeId()) {
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            std::vector<quint64> references;
            references.reserve(static_cast<size_t>(list.size()));
            for (const QVariant& element : list) {
                references.push_back(writeObject(element));
            }
            place(number);
            appendReferences(0xa0, references.size(), references);
            return number;
        }
        case QMetaType::QVariantMap: {
            // All the keys, then the values in the same order.
            const QVariantMap map = value.toMap();
            std::vector<quint64> references;
            references.reserve(static_cast<size_t>(map.size()) * 2);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const quint64 key = beginObject();
                place(key);
                appendString(it.key());
                references.push_back(key);
            }
            for (const QVariant& element : map) {
                references.push_back(writeObject(element));
            }
            place(number);
            appendReferences(0xd0, static_cast<quint64>(map.size()), references);
            return number;
        }
        default:
            break;
        }
        place(number);
        switch (value.typeId()) {
        case QMetaType::Bool:
            m_out.append(value.toBool() ? '\x09' : '\x08');
            break;
        case QMetaType::LongLong:
            appendInteger(value.toLongLong());
            break;
        case QMetaType::Double:
            appendReal(0x23, value.toDouble());
            break;
        case QMetaType::QDateTime: {
            const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000;
            appendReal(0x33, static_cast<double>(ms) / 1000.0);
            break;
        }
        case QMetaType::QString:
            appendString(value.toString());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            appendMarker(0x40, static_cast<quint64>(bytes.size()));
            m_out.append(bytes);
            break;
        }
        default:
            break;
        }
        return number;
    }

    QByteArray finish(quint64 top)
    {
        const auto tableOffset = static_cast<quint64>(m_out.size());
        const int offsetSize = byteWidth(tableOffset);
        for (const quint64 offset : m_offsets) {
            appendBigEndian(offset, offsetSize);
        }
        m_out.append(6, '\0');  // unused, then the sort version
        m_out.append(static_cast<char>(offsetSize));
        m_out.append(static_cast<char>(m_referenceSize));
        appendBigEndian(m_offsets.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return std::move(m_out);
    }

    const int m_referenceSize;
    std::vector<quint64> m_offsets;
    quint64 m_next = 0;
    QByteArray m_out;
};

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
    // libplist reads (and frees) nested containers by recursion: a document
    // nested a few hundred thousand deep would exhaust the stack.
    switch (scanNesting(document, binary)) {
    case Nesting::withinLimit:
        break;
    case Nesting::tooDeep:
        return tl::unexpected(ReadError{QStringLiteral("The property list is nested too deeply.")});
    case Nesting::tooManyValues:
        return tl::unexpected(ReadError{QStringLiteral("The property list holds too many values.")});
    case Nesting::malformed:
        return tl::unexpected(ReadError{QStringLiteral("The property list could not be parsed.")});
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

tl::expected<QVariant, ReadError> readFile(const QString& path, qint64 maximumBytes)
{
    const auto unreadable = [](const QString& reason) {
        return tl::unexpected(ReadError{QStringLiteral("The file could not be read: %1.").arg(reason),
                                        ReadError::Kind::Unreadable});
    };
    // Ask the system itself: a file in a folder we may not search is not
    // missing. Opened without waiting, so that a pipe does not wait for a
    // writer; what was opened is then checked, and its size bounds the read.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return tl::unexpected(
                ReadError{QStringLiteral("There is no file at %1.").arg(path), ReadError::Kind::Missing});
        }
        return unreadable(QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        return unreadable(QStringLiteral("it is not a regular file"));
    }
    const auto tooLarge = [&] {
        constexpr qint64 mebibyte = 1024 * 1024;
        const QString bound = maximumBytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(maximumBytes / mebibyte)
                                                           : QStringLiteral("%1 bytes").arg(maximumBytes);
        return tl::unexpected(ReadError{QStringLiteral("The file is larger than %1 and was not read.").arg(bound),
                                        ReadError::Kind::TooLarge});
    };
    if (status.st_size > maximumBytes) {
        return tooLarge();
    }
    // One byte more than the bound at most: a file that grew since it was
    // measured shows as too large.
    QByteArray document(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    qsizetype length = 0;
    for (;;) {
        if (length == document.size()) {
            if (length > maximumBytes) {
                return tooLarge();
            }
            document.resize(std::min<qint64>(maximumBytes + 1, std::max<qint64>(2 * length, 4096)));
        }
        const ssize_t got = ::read(file.get(), document.data() + length, static_cast<size_t>(document.size() - length));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0) {
            break;
        }
        length += got;
    }
    if (length > maximumBytes) {
        return tooLarge();
    }
    document.truncate(length);
    return parse(document);
}

QByteArray serializeBinary(const QVariant& value)
{
    if (isCanonical(value, 0)) {
        return BinaryWriter::write(value);
    }
    const QVariant canonical = normalized(value);
    // Not a property-list value, or nested too deeply.
    if (!canonical.isValid() || !isCanonical(canonical, 0)) {
        return {};
    }
    return BinaryWriter::write(canonical);
}

QVariant normalized(const QVariant& value)
{
    // Settings are mostly canonical already: keep them shared, uncopied.
    if (isCanonical(value, 0)) {
        return value;
    }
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
            map.insert(map.cend(), it.key(), std::move(canonical));
        }
        return map;
    }
    default:
        return {};
    }
}

}  // namespace lirva::plist
