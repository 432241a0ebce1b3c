/*
 * Clears and writes the desktop clipboard through Qt, confirming a write by reading it back.
 */
#include "Pasteboard/ClipboardPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace lirva {

void ClipboardPasteboard::clearContents()
{
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
    }
}

bool ClipboardPasteboard::setString(const QString& text)
{
    // Under a plain QCoreApplication there is no clipboard to ask for, so the write is reported as
    // not taken.
    auto* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                   : nullptr;
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text);
    return clipboard->text() == text;
}

}  // namespace lirva
