/*
 * Builds the nodes of a predicate tree, which the store's context later turns into SQL or
 * evaluates in memory. Terms are moved in as given: field names and values go unchecked here, and
 * a negation holds its single term at the front of the list.
 */
#include "ObjectStore/FetchDescriptor.hpp"

namespace lirva {

Predicate Predicate::compare(QString field, Op op, QVariant value)
{
    Predicate predicate;
    predicate.m_kind = Kind::comparison;
    predicate.m_field = std::move(field);
    predicate.m_op = op;
    predicate.m_value = std::move(value);
    return predicate;
}

Predicate Predicate::all(std::vector<Predicate> terms)
{
    Predicate predicate;
    predicate.m_kind = Kind::all;
    predicate.m_terms = std::move(terms);
    return predicate;
}

Predicate Predicate::any(std::vector<Predicate> terms)
{
    Predicate predicate;
    predicate.m_kind = Kind::any;
    predicate.m_terms = std::move(terms);
    return predicate;
}

Predicate Predicate::negation(Predicate term)
{
    Predicate predicate;
    predicate.m_kind = Kind::negation;
    predicate.m_terms.push_back(std::move(term));
    return predicate;
}

}  // namespace lirva
