#pragma once

#include <QString>
#include <QVariantMap>

namespace lirva {

/// The application's bundle information: a property list installed beside
/// the executable ("Info.plist"), written by the build.
class BundleInfo {
public:
    /// Reads `<executable folder>/Info.plist`; missing or unreadable gives an
    /// empty dictionary.
    static const BundleInfo& main();

    explicit BundleInfo(QVariantMap values);
    static BundleInfo fromFile(const QString& path);

    /// The text under `key`, or an empty text.
    QString string(const QString& key) const;
    const QVariantMap& values() const { return m_values; }

private:
    QVariantMap m_values;
};

}  // namespace lirva
