/*
 * Writes a startup error to standard error and then, where a dialog can be shown, blocks in a
 * message box until it is dismissed.
 */
#include "App/Views/StartupFailureDialog.hpp"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace lirva {
namespace {

bool canShowDialog()
{
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void reportStartupFailure(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // Flushed before exec blocks, so the text is already out while the dialog waits.
    std::fflush(stderr);
    if (!canShowDialog()) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lirva"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupFailureDialog"));
    box.exec();
}

}  // namespace lirva
