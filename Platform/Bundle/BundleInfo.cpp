/*
 * Looks up texts in a property list's top-level dictionary, giving empty results where the file or
 * the value cannot be used.
 */
#include "Bundle/BundleInfo.hpp"

#include "Defaults/PropertyList.hpp"

#include <QCoreApplication>
#include <QDir>

namespace lirva {

BundleInfo::BundleInfo(QVariantMap values)
    : m_values(std::move(values))
{
}

BundleInfo BundleInfo::fromFile(const QString& path)
{
    auto parsed = plist::readFile(path);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        return BundleInfo(QVariantMap());
    }
    return BundleInfo(parsed->toMap());
}

const BundleInfo& BundleInfo::main()
{
    // Read once, on first use, so the QCoreApplication must exist by then: applicationDirPath
    // depends on it.
    static const BundleInfo info =
        fromFile(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Info.plist")));
    return info;
}

QString BundleInfo::string(const QString& key) const
{
    const QVariant value = m_values.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace lirva
