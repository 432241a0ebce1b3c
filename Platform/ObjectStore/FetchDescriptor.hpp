#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace lirva {

/// A condition on the fields of one record type. Comparisons follow the
/// record's own value semantics: `equal` with no value (an invalid QVariant)
/// matches records whose field holds none, `notEqual` with a value also
/// matches records whose field holds none, and ordering comparisons never
/// match a field without a value. The default predicate matches everything.
class Predicate {
public:
    enum class Op { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual };
    enum class Kind { always, comparison, all, any, negation };

    Predicate() = default;

    static Predicate compare(QString field, Op op, QVariant value);
    static Predicate equal(QString field, QVariant value) { return compare(std::move(field), Op::equal, std::move(value)); }
    static Predicate notEqual(QString field, QVariant value) { return compare(std::move(field), Op::notEqual, std::move(value)); }
    static Predicate less(QString field, QVariant value) { return compare(std::move(field), Op::less, std::move(value)); }
    static Predicate greater(QString field, QVariant value) { return compare(std::move(field), Op::greater, std::move(value)); }
    static Predicate all(std::vector<Predicate> terms);
    static Predicate any(std::vector<Predicate> terms);
    static Predicate negation(Predicate term);

    Kind kind() const { return m_kind; }
    const QString& field() const { return m_field; }
    Op op() const { return m_op; }
    const QVariant& value() const { return m_value; }
    const std::vector<Predicate>& terms() const { return m_terms; }

private:
    Kind m_kind = Kind::always;
    QString m_field;
    Op m_op = Op::equal;
    QVariant m_value;
    std::vector<Predicate> m_terms;
};

struct SortDescriptor {
    QString field;
    bool ascending = true;
};

/// What to fetch: a predicate, a sort order and an optional window of the
/// sorted result. Records that compare equal under the sort keep the order in
/// which they were first saved; records inserted and not yet saved follow
/// the saved ones they compare equal to, in the order of insertion.
///
/// The window counts records as the context sees them, unsaved changes
/// included: `fetchOffset` skips that many records of the sorted result (none
/// when absent or negative) and `fetchLimit` keeps at most that many of the
/// rest (none when zero or negative). Pages read with successive offsets fit
/// together while nothing changes between the reads.
template <class M>
struct FetchDescriptor {
    Predicate predicate;
    std::vector<SortDescriptor> sortBy;
    std::optional<qsizetype> fetchLimit;
    std::optional<qsizetype> fetchOffset = {};
};

}  // namespace lirva
