#pragma once

#include "ObjectStore/PersistentModel.hpp"
#include "ObjectStore/StoredValue.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva {

/// One stored property of a record type.
struct FieldDescription {
    QString name;
    FieldType type = FieldType::text;
    bool optional = false;
    std::function<QVariant(const PersistentModel&)> get;
    std::function<void(PersistentModel&, const QVariant&)> set;
    /// Of a text a fetch may leave unread (see DeferredText): the property.
    std::function<const DeferredText&(const PersistentModel&)> deferredText;
};

/// One field of an index and its order. An index whose order matches a
/// query's sort (newest first, ties by key) lets SQLite read a window of rows
/// straight from it, without sorting.
struct IndexedField {
    IndexedField(QString fieldName, bool isDescending = false)
        : name(std::move(fieldName))
        , descending(isDescending)
    {
    }
    static IndexedField descendingField(QString fieldName) { return {std::move(fieldName), true}; }

    QString name;
    bool descending = false;
};

/// A record type as the store knows it: its name (the table), fields, and
/// the indexes the store keeps for its common sorts and filters (each one a
/// list of fields, in index order).
struct EntityDescription {
    QString name;
    std::vector<FieldDescription> fields;
    std::vector<std::vector<IndexedField>> indexes;
    std::function<std::shared_ptr<PersistentModel>()> make;

    /// Index of the field called `fieldName`, or none.
    std::optional<std::size_t> fieldIndex(const QString& fieldName) const;
};

namespace detail {

template <class T>
struct FieldTraits;

template <>
struct FieldTraits<QString> {
    static constexpr FieldType type = FieldType::text;
    static QVariant toVariant(const QString& value) { return value; }
    static QString fromVariant(const QVariant& value) { return value.isValid() ? value.toString() : QString(); }
};

template <>
struct FieldTraits<qint64> {
    static constexpr FieldType type = FieldType::integer;
    static QVariant toVariant(qint64 value) { return QVariant(static_cast<qlonglong>(value)); }
    static qint64 fromVariant(const QVariant& value) { return value.isValid() ? value.toLongLong() : 0; }
};

template <>
struct FieldTraits<double> {
    static constexpr FieldType type = FieldType::real;
    static QVariant toVariant(double value) { return value; }
    static double fromVariant(const QVariant& value) { return value.isValid() ? value.toDouble() : 0.0; }
};

template <>
struct FieldTraits<bool> {
    static constexpr FieldType type = FieldType::boolean;
    static QVariant toVariant(bool value) { return value; }
    static bool fromVariant(const QVariant& value) { return value.isValid() && value.toBool(); }
};

template <>
struct FieldTraits<QDateTime> {
    static constexpr FieldType type = FieldType::date;
    static QVariant toVariant(const QDateTime& value) { return value.isValid() ? QVariant(value) : QVariant(); }
    static QDateTime fromVariant(const QVariant& value) { return value.isValid() ? value.toDateTime() : QDateTime(); }
};

template <>
struct FieldTraits<QByteArray> {
    static constexpr FieldType type = FieldType::data;
    static QVariant toVariant(const QByteArray& value) { return value; }
    static QByteArray fromVariant(const QVariant& value) { return value.isValid() ? value.toByteArray() : QByteArray(); }
};

template <class T>
struct FieldTraits<std::optional<T>> {
    static constexpr FieldType type = FieldTraits<T>::type;
    static QVariant toVariant(const std::optional<T>& value)
    {
        return value ? FieldTraits<T>::toVariant(*value) : QVariant();
    }
    static std::optional<T> fromVariant(const QVariant& value)
    {
        if (!value.isValid()) {
            return std::nullopt;
        }
        return FieldTraits<T>::fromVariant(value);
    }
};

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

}  // namespace detail

/// Builds the description of record type `M` from its members:
///
///     static const EntityDescription& entity() {
///         static const EntityDescription description = Entity<InboxItem>("InboxItem")
///             .field("text", &InboxItem::text)
///             .field("createdAt", &InboxItem::createdAt)
///             .index({IndexedField::descendingField("createdAt")})
///             .build();
///         return description;
///     }
///
/// Members are `Tracked<T>` bound to the record (`Tracked<QString> text{this};`)
/// so that the context learns of every write; T is QString, qint64, double,
/// bool, QDateTime, QByteArray, or std::optional of each for a field that may
/// hold no value. A long text that pages list but rarely read whole is a
/// `DeferredText` (`DeferredText text{this};`).
template <class M>
class Entity {
public:
    explicit Entity(QString name)
    {
        m_description.name = std::move(name);
        m_description.make = [] { return std::make_shared<M>(); };
    }

    template <class V>
    Entity& field(QString name, Tracked<V> M::*member)
    {
        using Traits = detail::FieldTraits<V>;
        FieldDescription description;
        description.name = std::move(name);
        description.type = Traits::type;
        description.optional = detail::isOptional<V>;
        description.get = [member](const PersistentModel& model) {
            return Traits::toVariant((static_cast<const M&>(model).*member).get());
        };
        description.set = [member](PersistentModel& model, const QVariant& value) {
            static_cast<M&>(model).*member = Traits::fromVariant(value);
        };
        m_description.fields.push_back(std::move(description));
        return *this;
    }

    /// A text field that a fetch reads whole only when it is short.
    Entity& field(QString name, DeferredText M::*member)
    {
        FieldDescription description;
        description.name = std::move(name);
        description.type = FieldType::text;
        description.get = [member](const PersistentModel& model) {
            return QVariant((static_cast<const M&>(model).*member).get());
        };
        description.set = [member](PersistentModel& model, const QVariant& value) {
            static_cast<M&>(model).*member = value.isValid() ? value.toString() : QString();
        };
        description.deferredText = [member](const PersistentModel& model) -> const DeferredText& {
            return static_cast<const M&>(model).*member;
        };
        m_description.fields.push_back(std::move(description));
        return *this;
    }

    /// Asks the store to keep an index over these fields, in this order.
    Entity& index(std::vector<IndexedField> fields)
    {
        m_description.indexes.push_back(std::move(fields));
        return *this;
    }

    EntityDescription build() const { return m_description; }

private:
    EntityDescription m_description;
};

}  // namespace lirva
