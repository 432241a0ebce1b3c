#pragma once

#include <QString>

#include <optional>

namespace lirva {

/// What the panel that asks for one folder shows.
struct FolderChoiceRequest {
    QString title;
    /// The explanation shown with the panel.
    QString message;
    /// The label of the button that accepts the choice.
    QString prompt;
    /// Where the panel opens; it need not exist.
    QString startFolder;
};

/// Asks the user for one existing folder, modally, on the main thread.
class FolderChoosing {
public:
    virtual ~FolderChoosing() = default;

    /// The chosen folder's full path, or none when the user cancelled.
    virtual std::optional<QString> chooseFolder(const FolderChoiceRequest& request) = 0;
};

}  // namespace lirva
