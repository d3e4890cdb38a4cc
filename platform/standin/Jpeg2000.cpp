// JPEG 2000 inside ".icns" files, decoded with OpenJPEG. The container is
// walked here (a 4-byte type and a 4-byte big-endian length per entry): Qt's
// reader skips the entries it cannot decode without saying which they were.

#include "Jpeg2000.h"

#include <cstring>
#include <memory>
#include <openjpeg.h>

namespace StandIn {

namespace {

constexpr int MAX_SIDE = 2048;                    // an icon's largest is 1024
constexpr qsizetype MAX_ENTRY = 16 * 1024 * 1024; // bytes of one representation
// The explicit length matters: the signature holds zero bytes, and a QByteArray built from the
// bare literal would end at the first of them.
const QByteArray JP2_SIGNATURE("\x00\x00\x00\x0CjP  \r\n\x87\n", 12);
const QByteArray CODESTREAM_SIGNATURE("\xFF\x4F\xFF\x51", 4);

// Each byte passes through quint8 first, because a plain char may be signed and 0xFF would
// otherwise spread ones over the higher bytes. The bytes 00 00 01 10 give 272.
quint32 big_endian(const char* bytes) {
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
           (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
}

// OpenJPEG reads from a stream: this one reads the bytes in memory.
struct Reader {
    const QByteArray* data;
    OPJ_OFF_T at = 0;
};

// Copies at most what is left, so the last read may be short. Once nothing is left it returns -1,
// which is how OpenJPEG learns of the end of the stream.
OPJ_SIZE_T read_bytes(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* reader = static_cast<Reader*>(user);
    const OPJ_OFF_T left = reader->data->size() - reader->at;
    if (left <= 0) {
        return OPJ_SIZE_T(-1);
    }
    const OPJ_SIZE_T taken = std::min<OPJ_SIZE_T>(count, OPJ_SIZE_T(left));
    std::memcpy(buffer, reader->data->constData() + reader->at, taken);
    reader->at += OPJ_OFF_T(taken);
    return taken;
}

// Stays within the data and reports the distance really moved: at 90 of 100 bytes, a skip of 20
// stops at 100 and returns 10.
OPJ_OFF_T skip_bytes(OPJ_OFF_T count, void* user) {
    auto* reader = static_cast<Reader*>(user);
    const OPJ_OFF_T to = std::clamp<OPJ_OFF_T>(reader->at + count, 0, reader->data->size());
    const OPJ_OFF_T skipped = to - reader->at;
    reader->at = to;
    return skipped;
}

OPJ_BOOL seek_bytes(OPJ_OFF_T to, void* user) {
    auto* reader = static_cast<Reader*>(user);
    // The position just past the last byte is allowed; the next read there reports the end.
    if (to < 0 || to > reader->data->size()) {
        return OPJ_FALSE;
    }
    reader->at = to;
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

// Owns the OpenJPEG handles of one image and frees whichever exist, so open() can give up at any
// step. Call open() once per object, and don't copy or move the object afterwards: the stream
// keeps the address of its reader member.
struct Decoder {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    Reader reader;
    ~Decoder() {
        if (image) {
            opj_image_destroy(image);
        }
        if (stream) {
            opj_stream_destroy(stream);
        }
        if (codec) {
            opj_destroy_codec(codec);
        }
    }
    // Reads the header; false when the bytes are no JPEG 2000 image.
    bool open(const QByteArray& data) {
        const bool jp2 = data.startsWith(JP2_SIGNATURE);
        if (!jp2 && !data.startsWith(CODESTREAM_SIGNATURE)) {
            return false;
        }
        codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        if (!codec) {
            return false;
        }
        opj_set_info_handler(codec, quiet, nullptr);
        opj_set_warning_handler(codec, quiet, nullptr);
        opj_set_error_handler(codec, quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec, &parameters)) {
            return false;
        }
        // Only a pointer to the bytes is kept, so data must outlive all reading through this
        // decoder.
        reader = {&data, 0};
        stream = opj_stream_default_create(OPJ_TRUE);
        if (!stream) {
            return false;
        }
        opj_stream_set_user_data(stream, &reader, nullptr);
        // OpenJPEG works out how many bytes remain from this length; it can't ask the callbacks.
        opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
        opj_stream_set_read_function(stream, read_bytes);
        opj_stream_set_skip_function(stream, skip_bytes);
        opj_stream_set_seek_function(stream, seek_bytes);
        return opj_read_header(stream, codec, &image) && image;
    }
    QSize size() const {
        // The corners are unsigned, so an empty or reversed area is refused before subtracting.
        // With x0 = 16 and x1 = 144 the width is 128.
        if (!image || image->x1 <= image->x0 || image->y1 <= image->y0) {
            return {};
        }
        return {int(image->x1 - image->x0), int(image->y1 - image->y0)};
    }
};

// A component's sample as 8 bits.
int sample(const opj_image_comp_t& comp, int x, int y) {
    // Signed samples are shifted up to start at zero: at 8 bits, -128 becomes 0 and 127 becomes
    // 255. The shifts rely on decode_jpeg2000 having checked that prec is 1 to 16.
    const int value = comp.data[y * int(comp.w) + x] + (comp.sgnd ? 1 << (comp.prec - 1) : 0);
    return comp.prec > 8 ? value >> (comp.prec - 8) : value << (8 - comp.prec);
}

} // namespace

QList<Jpeg2000Entry> jpeg2000_entries(const QByteArray& icns) {
    QList<Jpeg2000Entry> entries;
    if (icns.size() < 8 || !icns.startsWith("icns")) {
        return entries;
    }
    // The length in the file's header is capped at the bytes present, so a truncated file is still
    // walked as far as it goes.
    const qsizetype end = std::min<qsizetype>(icns.size(), big_endian(icns.constData() + 4));
    for (qsizetype at = 8; at + 8 <= end;) {
        const qsizetype length = big_endian(icns.constData() + at + 4);
        // An entry's length includes its own 8-byte header: one at 8 with length 108 holds 100
        // bytes from 16, and the next starts at 116. A length below 8 ends the walk, as 0 would
        // never advance it.
        if (length < 8 || at + length > end) {
            break;
        }
        // An oversized entry is passed over, but the walk goes on behind it.
        if (length - 8 <= MAX_ENTRY) {
            QByteArray data = icns.mid(at + 8, length - 8);
            if (data.startsWith(JP2_SIGNATURE) || data.startsWith(CODESTREAM_SIGNATURE)) {
                Decoder decoder;
                if (decoder.open(data) && decoder.size().isValid()) {
                    // Moving the bytes out first is harmless, since size() reads only the parsed
                    // header.
                    entries.append({std::move(data), decoder.size()});
                }
            }
        }
        at += length;
    }
    return entries;
}

QImage decode_jpeg2000(const QByteArray& data) {
    Decoder decoder;
    if (!decoder.open(data)) {
        return {};
    }
    const QSize size = decoder.size();
    // Checked before decoding, so a header announcing a huge image costs no pixel work.
    if (!size.isValid() || size.width() > MAX_SIDE || size.height() > MAX_SIDE) {
        return {};
    }
    if (!opj_decode(decoder.codec, decoder.stream, decoder.image) ||
        !opj_end_decompress(decoder.codec, decoder.stream)) {
        return {};
    }
    const opj_image_t& image = *decoder.image;
    const int components = int(image.numcomps);
    if (components < 1 || components > 4) {
        return {};
    }
    // Every component at the image's full size, 1 to 16 bits: an icon's.
    for (int c = 0; c < components; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // sample() indexes each component with the image's own coordinates, so a subsampled
        // component would be read out of bounds.
        if (!comp.data || int(comp.w) != size.width() || int(comp.h) != size.height() ||
            comp.prec < 1 || comp.prec > 16) {
            return {};
        }
    }
    const bool colour = components >= 3;
    // Two components are grey and alpha, four are colour and alpha; alpha is the last in both.
    const bool alpha = components == 2 || components == 4;
    QImage result(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int r = sample(image.comps[0], x, y);
            const int g = colour ? sample(image.comps[1], x, y) : r;
            const int b = colour ? sample(image.comps[2], x, y) : r;
            const int a = alpha ? sample(image.comps[components - 1], x, y) : 255;
            // qRgba keeps only the low 8 bits, so an unclamped 256 would turn into 0.
            line[x] = qRgba(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255),
                            std::clamp(a, 0, 255));
        }
    }
    return result;
}

} // namespace StandIn
