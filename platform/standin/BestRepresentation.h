#pragma once

// The stand-in's choice of one representation of a multi-image file (an
// ".icns" file), shared by the in-process icon conversion and the stand-in
// "sips" tool.

#include "Jpeg2000.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace StandIn {

// The smallest representation at least `wanted` pixels large, or the largest,
// of those Qt reads and those stored as JPEG 2000 (which only OpenJPEG
// reads), as the Mac chooses among them all.
inline QImage best_representation(QImageReader& reader, int wanted) {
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
    QFile file(reader.fileName());
    constexpr qint64 MAX_ICNS = 64 * 1024 * 1024;
    if (reader.fileName().isEmpty() || file.size() > MAX_ICNS || !file.open(QIODevice::ReadOnly)) {
        return best;
    }
    for (const Jpeg2000Entry& entry : jpeg2000_entries(file.readAll())) {
        const int size = std::max(entry.size.width(), entry.size.height());
        const int best_size = best.isNull() ? 0 : std::max(best.width(), best.height());
        const bool better = best.isNull() || (best_size < wanted && size > best_size) ||
                            (size >= wanted && size < best_size);
        if (better) {
            const QImage image = decode_jpeg2000(entry.data);
            if (!image.isNull()) {
                best = image;
            }
        }
    }
    return best;
}

} // namespace StandIn
