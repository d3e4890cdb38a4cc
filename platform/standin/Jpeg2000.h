#pragma once

// JPEG 2000 images inside ".icns" files, which Qt has no reader for: icons
// made around 2007-2010 keep their large representations so.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

namespace StandIn {

// One representation of an ".icns" file stored as JPEG 2000 (a JP2 file or
// a bare codestream), with the size its header gives.
struct Jpeg2000Entry {
    QByteArray data;
    QSize size;
};

// The JPEG 2000 representations of an ".icns" file's bytes; none when the
// bytes are no ".icns" file. Sizes come from the headers: nothing decoded.
QList<Jpeg2000Entry> jpeg2000_entries(const QByteArray& icns);

// The image, decoded with OpenJPEG; null when it cannot be (not JPEG 2000,
// damaged, larger than an icon is, or in a layout an icon never has).
QImage decode_jpeg2000(const QByteArray& data);

} // namespace StandIn
