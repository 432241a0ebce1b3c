#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace lirva {

/// What a language model writes under guided generation: a JSON object with
/// the properties its schema names.
using GeneratedContent = nlohmann::json;

/// The shape of a guided answer as the model is told it: the output type's
/// properties with their names, types, descriptions and list limits.
struct GenerationSchema {
    enum class ValueType {
        string,
        boolean,
        stringList,
        objectList,  ///< a list of objects of `elementSchema`
    };

    struct Property {
        QString name;
        ValueType type = ValueType::string;
        /// The property may be missing or null.
        bool isOptional = false;
        QString description;
        /// At most this many elements (lists only); none for no limit.
        std::optional<int> maximumCount;
        /// The element type of an object list; lives as long as this schema.
        const GenerationSchema* elementSchema = nullptr;
    };

    QString typeName;
    std::vector<Property> properties;

    /// The property called `name`, or null.
    const Property* property(const QString& name) const;
};

}  // namespace lirva
