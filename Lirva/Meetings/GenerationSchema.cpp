/*
 * Looks up a schema property by exact, case-sensitive name; the returned pointer is valid only
 * while `properties` stays unchanged.
 */
#include "Meetings/GenerationSchema.hpp"

#include <algorithm>

namespace lirva {

const GenerationSchema::Property* GenerationSchema::property(const QString& name) const
{
    const auto found =
        std::find_if(properties.begin(), properties.end(), [&](const Property& p) { return p.name == name; });
    return found == properties.end() ? nullptr : &*found;
}

}  // namespace lirva
