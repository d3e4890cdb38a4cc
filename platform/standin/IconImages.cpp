// App icons off macOS: the ".icns" file decoded once in this process (Qt's
// image plugins read it), both sizes scaled from it. Running the stand-in
// "sips" twice per app cost two processes and two decodes.

#include "platform/IconImages.h"

#include "BestRepresentation.h"
#include "shared/PngFile.h"

#include <QImage>
#include <QImageReader>

namespace Platform {

bool make_icon_pngs(const QString& icns, const QString& png_2x, const QString& png_std,
                    QString* error) {
    QImageReader reader(icns);
    const QImage image = StandIn::best_representation(reader, 128);
    if (image.isNull()) {
        if (error) {
            *error = QStringLiteral("cannot read '%1': %2").arg(icns, reader.errorString());
        }
        return false;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return internal::write_png(argb, 128, png_2x, error) &&
           internal::write_png(argb, 64, png_std, error);
}

} // namespace Platform
