/*
 * Finds the image files in the bundle's asset folder and turns them into pixmaps and icons. Every
 * lookup starts at folder() and asks isDark() anew, so what a caller holds from before a change of
 * appearance stays as it was until it asks again. App icons come from a path of their own, are
 * scaled to the row's size and are the only images kept in the pixmap cache here.
 */
#include "views/Assets.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>
#include <QPixmapCache>

namespace Assets {

QString folder() {
    const QString bundle = Platform::bundle_path();
    const QString assets = bundle + QStringLiteral("/Contents/Resources/Assets");
    if (!bundle.isEmpty() && QFileInfo(assets).isDir()) {
        return assets;
    }
    // A test or tool outside the bundle: the build tree's bundle.
    const QString development = Platform::development_bundle();
    return development.isEmpty() ? QString()
                                 : development + QStringLiteral("/Contents/Resources/Assets");
}

// Goes by the palette's window colour: lightness runs from 0 to 255, so a window at 50 counts as
// dark and one at 236 as light.
bool isDark() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QPixmap pixmap(const QString& name) {
    const bool retina = qApp && qApp->devicePixelRatio() >= 2.0;
    const QString file = folder() + QLatin1Char('/') + name +
                         (isDark() ? QStringLiteral("-dk") : QString()) +
                         (retina ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
    QPixmap result(file);
    // An image without a "-dk" file of its own serves both appearances.
    if (result.isNull() && isDark()) {
        result.load(folder() + QLatin1Char('/') + name +
                    (retina ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
    }
    // Makes an "@2x" file of 44 pixels take up 22 points, not 44.
    result.setDevicePixelRatio(retina ? 2.0 : 1.0);
    return result;
}

QIcon icon(const QString& name) {
    const QString base =
        folder() + QLatin1Char('/') + name + (isDark() ? QStringLiteral("-dk") : QString());
    QIcon result;
    result.addFile(base + QStringLiteral(".png"));
    result.addFile(base + QStringLiteral("@2x.png"));
    return result;
}

QPixmap appIcon(const QString& path, int size, qreal device_pixel_ratio) {
    const QString key = QStringLiteral("app:%1:%2:%3").arg(path).arg(size).arg(device_pixel_ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QPixmap source(path);
    const bool missing = source.isNull();
    if (missing) {
        // Not made yet (the back end makes icons in the background): the
        // default icon for now, not remembered, so that the app's own shows
        // once its file is there.
        source.load(folder() + QStringLiteral("/app-default@2x.png"));
    }
    // Not even the default icon could be read: leaving here also keeps the width of 0 out of the
    // division below.
    if (source.isNull()) {
        return {};
    }
    // Height size, width in the image's own proportion.
    const qreal ratio = static_cast<qreal>(source.height()) / source.width();
    // A source 128 wide and 64 high has ratio 0.5: at size 32 and a device pixel ratio of 2 it
    // becomes 128 by 64 pixels, shown as 64 by 32 points.
    const QSize pixels(qRound(size / ratio * device_pixel_ratio),
                       qRound(size * device_pixel_ratio));
    QPixmap scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(device_pixel_ratio);
    if (!missing) {
        QPixmapCache::insert(key, scaled);
    }
    return scaled;
}

} // namespace Assets
