/*
 * Runs a modal folder picker and reports the outcome as an optional path. chooseFolder gets its
 * dialog from makeDialog, blocks in exec() until the user closes it, then reads the selection.
 * Cancelling and an empty selection both come back as nullopt, so a returned path is never empty.
 */
#include "Window/Views/FileDialogFolderChooser.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace lirva {

FileDialogFolderChooser::FileDialogFolderChooser(QWidget* parent)
    : m_parent(parent)
{
}

std::unique_ptr<QFileDialog> FileDialogFolderChooser::makeDialog(const FolderChoiceRequest& request, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent ? parent->window() : nullptr, request.title);
    dialog->setObjectName(QStringLiteral("folderChooserDialog"));
    // Qt's own dialog, so that the message and the prompt show on every desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setWindowModality(Qt::ApplicationModal);

    // A start folder that does not exist opens at its nearest existing parent.
    QString start = request.startFolder;
    // Climbs one level per turn: with only /a present, /a/b/c becomes /a/b, then /a. The root is
    // its own absolutePath(), so that case clears the string and ends the loop; an empty start
    // falls back to the home folder.
    while (!start.isEmpty() && !QDir(start).exists()) {
        const QString parentFolder = QFileInfo(start).absolutePath();
        start = parentFolder == start ? QString() : parentFolder;
    }
    dialog->setDirectory(start.isEmpty() ? QDir::homePath() : start);

    if (!request.message.isEmpty()) {
        auto* message = new QLabel(request.message, dialog.get());
        message->setObjectName(QStringLiteral("folderChooserMessage"));
        message->setWordWrap(true);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        } else if (dialog->layout()) {
            dialog->layout()->addWidget(message);
        }
    }
    return dialog;
}

std::optional<QString> FileDialogFolderChooser::chooseFolder(const FolderChoiceRequest& request)
{
    // m_parent is a QPointer: once the parent widget is destroyed it reads as null, and the dialog
    // opens without a parent.
    auto dialog = makeDialog(request, m_parent);
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

}  // namespace lirva
