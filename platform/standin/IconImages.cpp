// App icons off macOS: the ".icns" file decoded once in this process (Qt's
// image plugins read it), both sizes scaled from it. Running the stand-in
// "sips" twice per app cost two processes and two decodes.

#include "platform/IconImages.h"

#include <QImage>
#include <QImageReader>
#include <QSaveFile>

namespace Platform {

namespace {

// The smallest representation at least `wanted` pixels large, or the largest.
QImage best_representation(QImageReader& reader, int wanted) {
    QImage best;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        // The size, when the format tells it without decoding, spares
        // decoding the representations that will not be taken.
        const QSize announced = reader.size();
        const int best_size = best.isNull() ? 0 : std::max(best.width(), best.height());
        if (announced.isValid() && !best.isNull()) {
            const int size = std::max(announced.width(), announced.height());
            const bool better =
                (best_size < wanted && size > best_size) || (size >= wanted && size < best_size);
            if (!better) {
                continue;
            }
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            continue;
        }
        const int size = std::max(image.width(), image.height());
        const bool better = best.isNull() || (best_size < wanted && size > best_size) ||
                            (size >= wanted && size < best_size);
        if (better) {
            best = image;
        }
    }
    return best;
}

bool write_png(const QImage& source, int size, const QString& path, QString* error) {
    const QImage scaled =
        source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !scaled.save(&file, "PNG") || !file.commit()) {
        if (error) {
            *error = QStringLiteral("cannot write '%1': %2").arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

} // namespace

bool make_icon_pngs(const QString& icns, const QString& png_2x, const QString& png_std,
                    QString* error) {
    QImageReader reader(icns);
    const QImage image = best_representation(reader, 128);
    if (image.isNull()) {
        if (error) {
            *error = QStringLiteral("cannot read '%1': %2").arg(icns, reader.errorString());
        }
        return false;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return write_png(argb, 128, png_2x, error) && write_png(argb, 64, png_std, error);
}

} // namespace Platform
