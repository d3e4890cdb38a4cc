#pragma once

#include <QImage>
#include <QString>

namespace Platform::internal {

// The image scaled to size x size and written as a PNG file at path, whole:
// under a temporary name, then renamed. False, with the reason in *error,
// when it cannot be.
bool write_png(const QImage& source, int size, const QString& path, QString* error);

} // namespace Platform::internal
