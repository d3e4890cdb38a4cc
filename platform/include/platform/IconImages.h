#pragma once

#include <QString>

// App icons as the menu shows them: two PNG files made from an ".icns" file.
namespace Platform {

// Makes the 128 x 128 file at png_2x and the 64 x 64 file at png_std from an
// ".icns" file (of its representations, the smallest one at least 128 pixels
// large, or else the largest). On macOS through "sips", once per size; on
// other systems decoded once in this process with Qt's image plugins, and
// each file written through a temporary file, so that a file at either path
// is always whole. Callable from any thread. False, with the reason in
// *error, when the image cannot be read or a file cannot be written.
bool make_icon_pngs(const QString& icns, const QString& png_2x, const QString& png_std,
                    QString* error);

} // namespace Platform
