#pragma once

// The stand-in's choice of one representation of a multi-image file (an
// ".icns" file), shared by the in-process icon conversion and the stand-in
// "sips" tool.

#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace StandIn {

// The smallest representation at least `wanted` pixels large, or the largest.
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
    return best;
}

} // namespace StandIn
