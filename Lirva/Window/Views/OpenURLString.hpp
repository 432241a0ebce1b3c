#pragma once

#include <QString>

namespace lirva {

/// Opens the address in `text` with the desktop's handler. Text that makes
/// no usable address does nothing, and neither do the other platform's
/// System Settings addresses, which have no handler here. Returns whether
/// the address was handed on.
bool openURLString(const QString& text);

}  // namespace lirva
