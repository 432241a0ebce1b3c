/*
 * Passes text to the desktop only if it parses strictly and names a scheme: "notes/today" is a
 * valid relative URL, yet returns false.
 */
#include "Window/Views/OpenURLString.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace lirva {

bool openURLString(const QString& text)
{
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) {
        return false;
    }
    if (address.scheme() == QLatin1String("x-apple.systempreferences")) {
        return false;
    }
    return QDesktopServices::openUrl(address);
}

}  // namespace lirva
