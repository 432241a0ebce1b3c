/*
 * Passes a record's destruction, first unsaved write and deferred reads on to its context, and
 * answers identity and field-name lookups.
 */
#include "ObjectStore/PersistentModel.hpp"

#include "ObjectStore/EntityDescription.hpp"
#include "ObjectStore/ModelContext.hpp"

namespace lirva {

PersistentModel::~PersistentModel()
{
    // Only records without unsaved changes can end while registered: the
    // context holds the others itself.
    if (m_context != nullptr) {
        m_context->forget(*this);
    }
}

void PersistentModel::notePossibleChange()
{
    // Needs no null test: `willWrite()` calls this only when a context is set.
    m_context->willChange(*this);
}

bool PersistentModel::loadText(const DeferredText& text) const
{
    return m_context != nullptr && m_context->loadText(*this, text);
}

PersistentIdentifier PersistentModel::persistentModelID() const
{
    // A record with no entity set yet gives an empty name.
    return PersistentIdentifier{m_entity ? m_entity->name : QString(), m_key};
}

std::optional<std::size_t> EntityDescription::fieldIndex(const QString& fieldName) const
{
    // Matching is case-sensitive, and the first of two equal names wins.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
