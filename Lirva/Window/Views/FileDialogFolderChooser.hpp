#pragma once

#include "Window/FolderChoosing.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFileDialog;

namespace lirva {

/// Asks for one folder with a modal QFileDialog: the request's title, its
/// message above the file list and its prompt on the accept button.
class FileDialogFolderChooser : public FolderChoosing {
public:
    /// The dialog is centred on `parent`'s window while it lives.
    explicit FileDialogFolderChooser(QWidget* parent = nullptr);

    std::optional<QString> chooseFolder(const FolderChoiceRequest& request) override;

    /// The dialog `chooseFolder` runs, set up for `request` but not shown.
    static std::unique_ptr<QFileDialog> makeDialog(const FolderChoiceRequest& request, QWidget* parent);

private:
    QPointer<QWidget> m_parent;
};

}  // namespace lirva
