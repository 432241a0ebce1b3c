#include "ObjectStore/PersistentModel.hpp"

#include "ObjectStore/EntityDescription.hpp"

namespace lirva {

PersistentIdentifier PersistentModel::persistentModelID() const
{
    return PersistentIdentifier{m_entity ? m_entity->name : QString(), m_key};
}

std::optional<std::size_t> EntityDescription::fieldIndex(const QString& fieldName) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
