#pragma once

#include <QString>

namespace lirva {

/// Tells the user why Lirva cannot start: always on standard error, and in a
/// plain dialog with the same text when someone can see one. The dialog is
/// skipped on the offscreen platform and under the test harness. Needs a
/// QApplication.
void reportStartupFailure(const QString& message);

}  // namespace lirva
