#pragma once

#include <QFont>
#include <QString>

namespace lirva {

/// The font of the compact wings' labels: the caption size, semibold.
QFont compactWingFont();

/// The width a compact wing needs for `text`: the label's width rounded up to
/// a whole point, plus 6 and 10 of padding.
qreal compactWingTextWidth(const QString& text);

}  // namespace lirva
