/*
 * Keeps settings in an in-memory map and mirrors them to one property list file. The constructor
 * loads the file; a damaged one is moved aside, and if it cannot be moved or read, writes are
 * suspended. Getters copy a value under m_mutex and then convert it by its stored type. set and
 * remove change the map and rewrite the whole file under that lock, then call the observers after
 * releasing it if the outcome of writing changed. A change stays in the map even when saving it
 * fails.
 */
#include "Defaults/DefaultsStore.hpp"

#include "Defaults/PropertyList.hpp"
#include "Paths/AppPaths.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lirva {
namespace {

std::optional<double> leadingReal(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = match.captured(0).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

qint64 truncatedToInteger(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The limit is 2^63, the first double above the qint64 range; casting a value outside that
    // range is undefined. Values within it lose their fraction towards zero, so -2.7 becomes -2.
    if (value >= 9.2233720368547758e18) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9.2233720368547758e18) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

}  // namespace

// Reads optional white space, one optional sign and then ASCII digits, stopping at the first other
// character: " -42abc" gives -42. Without a digit, as in "-" or "abc", there is no result. Numbers
// beyond the qint64 range stop at its nearest end.
std::optional<qint64> leadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    qint64 value = 0;
    bool saturated = false;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        const int digit = text.at(i).unicode() - u'0';
        if (!saturated) {
            // Tested before multiplying, so that value * 10 + digit cannot overflow. With value
            // 922337203685477580, a digit of 7 still fits and gives the maximum, while 8
            // saturates.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
                saturated = true;
            } else {
                value = value * 10 + digit;
            }
        }
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    if (saturated) {
        // The minimum's magnitude is one more than the maximum, so "-9223372036854775808" also
        // saturates and comes out exact here.
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return negative ? -value : value;
}

DefaultsStore::DefaultsStore(QString filePath, FileWriteFaults writeFaults)
    : m_filePath(std::move(filePath))
    , m_writeFaults(std::move(writeFaults))
{
    // Needs no lock, as no other thread can hold the object yet.
    load();
}

std::shared_ptr<DefaultsStore> DefaultsStore::standard()
{
    static const std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(paths::preferencesFile());
    return store;
}

void DefaultsStore::load()
{
    auto parsed = plist::readFile(m_filePath);
    if (!parsed && parsed.error().kind == plist::ReadError::Kind::Missing) {
        return;  // no settings saved yet
    }
    if (!parsed && parsed.error().kind == plist::ReadError::Kind::Unreadable) {
        // Its contents are unknown, not bad: leave it alone, and do not write
        // over it with the defaults.
        m_writesSuspendedBecause = QStringLiteral("the settings file could not be read at launch");
        m_loadProblem = QStringLiteral("%1 It was left in place at %2; the default settings are used and changes "
                                       "will not be saved this time.")
                            .arg(parsed.error().message, m_filePath);
        return;
    }
    // A file too large to read is set aside as a damaged one is: reading it
    // would hold up every launch, or end it.
    QString problem;
    // Missing and unreadable files have returned above, so an error here means the file's contents
    // or size were refused.
    if (!parsed) {
        problem = parsed.error().message;
    } else if (parsed->typeId() != QMetaType::QVariantMap) {
        problem = QStringLiteral("The settings file does not hold a dictionary.");
    } else {
        m_values = parsed->toMap();
        return;
    }

    // Keep the bad file beside the original and start on the defaults.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString kept = m_filePath + QStringLiteral(".damaged-") + stamp;
    // Two damaged files within the same second would share a stamp; the later ones get "-2", "-3"
    // and so on, so that no kept file is lost.
    for (int n = 2; QFileInfo::exists(kept); ++n) {
        kept = m_filePath + QStringLiteral(".damaged-") + stamp + QStringLiteral("-") + QString::number(n);
    }
    if (QFile::rename(m_filePath, kept)) {
        m_loadProblem = QStringLiteral("%1 The file was kept as %2 and the default settings are used.").arg(problem, kept);
    } else {
        // A write would now replace the damaged file, the only copy of the old settings, so writes
        // stay off for the life of this store.
        m_writesSuspendedBecause = QStringLiteral("the damaged settings file could not be moved aside");
        m_loadProblem = QStringLiteral("%1 It could not be moved aside, so settings will not be saved this time.").arg(problem);
    }
}

QVariant DefaultsStore::object(const QString& key) const
{
    const std::lock_guard lock(m_mutex);
    // Returned by value, so callers convert their copy without holding the lock. A missing key
    // gives an invalid QVariant, which the typed getters send to their default case.
    return m_values.value(key);
}

// Converts by stored type: 3.9 gives 3, true gives 1 and "12 items" gives 12. A missing key,
// another type or a text without leading digits gives 0, so use contains to tell a stored 0 from
// none.
qint64 DefaultsStore::integer(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return truncatedToInteger(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        if (auto number = leadingInteger(value.toString())) {
            return *number;
        }
        return 0;
    default:
        return 0;
    }
}

bool DefaultsStore::boolean(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // Only "yes" and "true" count as words, in any case; other text is judged by its leading
        // number. So "YES" and "0.5" are true, while "no", "0" and an empty text are false.
        if (text.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0
            || text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (auto number = leadingReal(text)) {
            return *number != 0.0;
        }
        return false;
    }
    default:
        return false;
    }
}

double DefaultsStore::real(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return leadingReal(value.toString()).value_or(0.0);
    default:
        return 0.0;
    }
}

// Numbers are turned into text, but a stored bool gives none, like a list or a missing key.
std::optional<QString> DefaultsStore::string(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble());
    default:
        return std::nullopt;
    }
}

std::optional<QVariantList> DefaultsStore::array(const QString& key) const
{
    const QVariant value = object(key);
    // No conversion is tried here, nor in dictionary and data: another type gives none, which
    // keeps a missing list apart from an empty one.
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    return value.toList();
}

std::optional<QVariantMap> DefaultsStore::dictionary(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value.toMap();
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void DefaultsStore::set(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const QVariant canonical = plist::normalized(value);
    if (!canonical.isValid()) {
        // A value that cannot be normalized is ignored: the key keeps its earlier value and
        // nothing is written.
        return;
    }
    bool changed = false;
    {
        // This scope ends before the observers are called, so that they can read the store without
        // meeting a lock still held here.
        const std::lock_guard lock(m_mutex);
        m_values.insert(key, canonical);
        changed = write();
    }
    if (changed) {
        notifyWriteObservers();
    }
}

void DefaultsStore::remove(const QString& key)
{
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        m_values.remove(key);
        // Runs even when the key was absent, so removing an unknown key still rewrites the file.
        changed = write();
    }
    if (changed) {
        notifyWriteObservers();
    }
}

bool DefaultsStore::contains(const QString& key) const
{
    const std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QVariantMap DefaultsStore::dictionaryRepresentation() const
{
    const std::lock_guard lock(m_mutex);
    return m_values;
}

std::optional<QString> DefaultsStore::lastWriteError() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastWriteError;
}

std::optional<DefaultsStore::WriteFailure> DefaultsStore::lastWriteFailure() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastWriteFailure;
}

std::optional<QString> DefaultsStore::writesSuspendedBecause() const
{
    const std::lock_guard lock(m_mutex);
    return m_writesSuspendedBecause;
}

int DefaultsStore::addWriteObserver(WriteObserver observer)
{
    const std::lock_guard lock(m_observersMutex);
    // Ids count up and are not handed out again, so a stale id cannot remove a later observer.
    const int id = m_nextObserverID++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void DefaultsStore::removeWriteObserver(int id)
{
    const std::lock_guard lock(m_observersMutex);
    m_observers.erase(id);
}

void DefaultsStore::notifyWriteObservers()
{
    // Held while the callbacks run, on the thread that made the change. A removeWriteObserver on
    // another thread therefore waits for them, and once it returns that observer is not called
    // again.
    const std::lock_guard lock(m_observersMutex);
    for (const auto& [id, observer] : m_observers) {
        if (observer) {
            observer();
        }
    }
}

// Applies the changes to a copy by the same rules as set: an invalid value removes its key and one
// that cannot be normalized is skipped. Keep the two in step, or fileSizeWith would measure a
// different file from the one set writes. The caller must hold m_mutex.
QVariantMap DefaultsStore::valuesWith(const QVariantMap& changes) const
{
    QVariantMap values = m_values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!it.value().isValid()) {
            values.remove(it.key());
        } else if (const QVariant canonical = plist::normalized(it.value()); canonical.isValid()) {
            values.insert(it.key(), canonical);
        }
    }
    return values;
}

std::optional<qint64> DefaultsStore::fileSizeWith(const QVariantMap& changes) const
{
    QVariantMap values;
    {
        const std::lock_guard lock(m_mutex);
        values = valuesWith(changes);
    }
    // Encoding works on the copy, outside the lock, so a large map does not hold up other threads.
    const QByteArray bytes = plist::serializeBinary(QVariant(values));
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return bytes.size();
}

bool DefaultsStore::fitsWith(const QVariantMap& changes) const
{
    const auto size = fileSizeWith(changes);
    // The same limit as in write. Settings that cannot be encoded have no size and so do not fit.
    return size && *size <= plist::maximumFileBytes;
}

// Saves the whole map and returns whether the outcome differs from the last one, not whether
// saving worked. A first failure gives true, the same failure again gives false, and the next
// success gives true. The caller must hold m_mutex.
bool DefaultsStore::write()
{
    if (m_writesSuspendedBecause) {
        return finishWrite(WriteFailure::suspended,
                           QStringLiteral("Writes are suspended because %1.").arg(*m_writesSuspendedBecause));
    }
    const QByteArray bytes = plist::serializeBinary(QVariant(m_values));
    if (bytes.isEmpty()) {
        return finishWrite(WriteFailure::unencodable, QStringLiteral("The settings could not be encoded."));
    }
    // The next launch would refuse such a file and set every setting aside
    // with it: the file on disk stays as it is.
    if (bytes.size() > plist::maximumFileBytes) {
        return finishWrite(WriteFailure::tooLarge,
                           QStringLiteral("The settings would make a file larger than the %1 MiB that is read at "
                                          "launch, so the file was left as it was.")
                               .arg(plist::maximumFileBytes / (1024 * 1024)));
    }
    int failedError = 0;
    auto error = writeFileAtomically(m_filePath, bytes, m_writeFaults, &failedError);
    std::optional<WriteFailure> failure;
    if (error) {
        // ENOSPC is a full disk and EDQUOT a used-up quota; both count as diskFull. A failure to
        // sync the folder also ends up here, although the file has been replaced by then.
        failure = failedError == ENOSPC || failedError == EDQUOT ? WriteFailure::diskFull : WriteFailure::file;
    }
    return finishWrite(failure, std::move(error));
}

bool DefaultsStore::finishWrite(std::optional<WriteFailure> failure, std::optional<QString> error)
{
    // Say it once: a store that keeps failing the same way would otherwise
    // repeat itself on every assignment.
    if (error && error != m_lastWriteError) {
        std::fprintf(stderr, "Lirva: the settings could not be saved to %s: %s\n", qPrintable(m_filePath),
                     qPrintable(*error));
    }
    // Compared before the two fields are overwritten below. Success is an empty error and an empty
    // failure, so repeated successes count as no change and observers stay quiet.
    const bool changed = error != m_lastWriteError || failure != m_lastWriteFailure;
    m_lastWriteError = std::move(error);
    m_lastWriteFailure = failure;
    return changed;
}

}  // namespace lirva
