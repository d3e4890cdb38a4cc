#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The front end's images, "Contents/Resources/Assets" of its bundle: each in
// a light and a dark ("-dk") variant, at 1x and "@2x".
namespace Assets {

QString folder();
bool isDark();
// The variant for the current appearance, at the device pixel ratio.
QPixmap pixmap(const QString& name);
// Both resolutions of the current appearance's variant.
QIcon icon(const QString& name);

// The icon of an app from its file, scaled to a height of size points;
// the default app icon when the file is missing or unreadable.
QPixmap appIcon(const QString& path, int size, qreal device_pixel_ratio);

} // namespace Assets
