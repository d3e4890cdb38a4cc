// The menu's two PNG files of a desktop app's icon, from the theme's files.

#include "platform/DesktopEntries.h"
#include "shared/PngFile.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace Platform {

namespace {

// Decodes icon files into transparent squares and has them written as PNGs of 128 and 64 pixels.
// read_at does one source, keeping its proportions and centring it; make_icon_pngs_from_files
// calls it and passes the images to write_png. A null image means failure, with the reason put in
// error if the caller gave one.
QImage read_at(const QString& file, int size, QString* error) {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > MAX_ICON_FILE_SIZE) {
        if (error) {
            *error = QStringLiteral("'%1' is not an icon file that can be read").arg(file);
        }
        return {};
    }
    QImageReader reader(file);
    const QSize natural = reader.size();
    if (natural.isValid() && !natural.isEmpty()) {
        // Drawn at the size (an SVG), or read whole and scaled to fit.
        const QSize fitted = natural.scaled(size, size, Qt::KeepAspectRatio);
        if (reader.format() == "svg" || reader.format() == "svgz") {
            reader.setScaledSize(fitted);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (error) {
            *error = QStringLiteral("cannot read '%1': %2").arg(file, reader.errorString());
        }
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A 48x24 picture asked for at 128 is scaled to 128x64 and drawn at y = (128 - 64) / 2 = 32,
    // clear above and below.
    if (image.width() != size || image.height() != size) {
        const QImage scaled =
            image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
        painter.end();
        image = square;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

bool make_icon_pngs_from_files(const QString& source_2x, const QString& source_std,
                               const QString& png_2x, const QString& png_std, QString* error) {
    // Both sources are read before anything is written, so an unreadable one leaves both PNGs
    // untouched.
    const QImage large = read_at(source_2x, 128, error);
    if (large.isNull()) {
        return false;
    }
    // One path for both sizes is decoded once, and write_png then gets the 128-pixel image for the
    // 64-pixel file.
    const QImage small = source_std == source_2x ? large : read_at(source_std, 64, error);
    if (small.isNull()) {
        return false;
    }
    return internal::write_png(large, 128, png_2x, error) &&
           internal::write_png(small, 64, png_std, error);
}

} // namespace Platform
