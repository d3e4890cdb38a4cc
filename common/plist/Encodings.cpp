// The encodings text property lists and strings files come in: Xcode writes
// UTF-16 with a byte-order mark or UTF-8, older tools wrote XML declared as
// ISO-8859-1 and strings files in MacRoman.

#include "Encodings.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

namespace PropertyList::internal {

namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
struct DetectorClose {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

constexpr char MAC_ROMAN[] = "macintosh";

// Text decoded with Qt's own codecs; nullopt for an invalid sequence, or
// bytes that end inside a character.
std::optional<QString> decoded(QStringDecoder::Encoding encoding, QByteArrayView bytes) {
    const qsizetype unit =
        encoding == QStringDecoder::Utf16LE || encoding == QStringDecoder::Utf16BE   ? 2
        : encoding == QStringDecoder::Utf32LE || encoding == QStringDecoder::Utf32BE ? 4
                                                                                     : 1;
    if (bytes.size() % unit != 0) {
        return std::nullopt;
    }
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Text decoded by ICU from the encoding of that name; nullopt for a name ICU
// does not know or a byte sequence the encoding does not have.
std::optional<QString> decoded(const char* encoding, QByteArrayView bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(encoding, &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    // Every byte gives at most two UTF-16 units, and the shortest character
    // of a legacy encoding is one byte.
    QString text(bytes.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    text.truncate(length);
    return text;
}

// The encoding a byte-order mark or the zero bytes of the first character
// (every property list and strings file starts with an ASCII character or
// white space) tell, and how many bytes the mark takes.
struct Unicode {
    QStringDecoder::Encoding encoding;
    qsizetype mark = 0;
};
std::optional<Unicode> unicode_form(QByteArrayView data) {
    const auto at = [&data](qsizetype i) {
        return i < data.size() ? static_cast<unsigned char>(data[i]) : 0x100u;
    };
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        return Unicode{QStringDecoder::Utf8, 3};
    }
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        return Unicode{QStringDecoder::Utf32LE, 4};
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        return Unicode{QStringDecoder::Utf32BE, 4};
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        return Unicode{QStringDecoder::Utf16LE, 2};
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        return Unicode{QStringDecoder::Utf16BE, 2};
    }
    if (data.size() >= 4 && at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) {
        return Unicode{QStringDecoder::Utf32LE, 0};
    }
    if (data.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0) {
        return Unicode{QStringDecoder::Utf32BE, 0};
    }
    if (data.size() >= 2 && at(0) != 0 && at(1) == 0) {
        return Unicode{QStringDecoder::Utf16LE, 0};
    }
    if (data.size() >= 2 && at(0) == 0 && at(1) != 0) {
        return Unicode{QStringDecoder::Utf16BE, 0};
    }
    return std::nullopt;
}

// The encoding an XML declaration at the start names, or an empty text.
QByteArray declared_encoding(const QByteArray& data) {
    if (!data.startsWith("<?xml")) {
        return {};
    }
    const qsizetype end = data.indexOf("?>");
    if (end < 0 || end > 512) {
        return {};
    }
    static const QRegularExpression attribute(
        QStringLiteral("\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._:-]*)[\"']"));
    const QRegularExpressionMatch match =
        attribute.match(QString::fromLatin1(data.constData(), end));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// How much a decoding reads like text: letters where letters belong count
// for it, symbols, control characters and a capital inside a small-letter
// word against. Only characters beyond ASCII count: ASCII reads the same in
// every candidate.
int plausibility(const QString& text) {
    int score = 0;
    QChar before;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            if (c.isLower()) {
                score += 2;
            } else if (c.isUpper()) {
                score += before.isLower() ? -2 : 1;
            } else if (c.isLetter()) {
                score += 1;
            } else if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter) {
                score -= 3;
            } else {
                score -= 1;
            }
        }
        before = c;
    }
    return score;
}

// The encoding the ICU detector names for these bytes, or an empty text.
QByteArray detected_encoding(QByteArrayView bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) {
        return {};
    }
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    const UCharsetMatch* match =
        U_SUCCESS(status) ? ucsdet_detect(detector.get(), &status) : nullptr;
    if (!match || U_FAILURE(status)) {
        return {};
    }
    const char* name = ucsdet_getName(match, &status);
    return U_SUCCESS(status) && name ? QByteArray(name) : QByteArray();
}

} // namespace

std::optional<QByteArray> as_utf8(const QByteArray& data) {
    if (const auto form = unicode_form(data)) {
        if (form->encoding == QStringDecoder::Utf8) {
            return data.mid(form->mark);
        }
        const auto text = decoded(form->encoding, QByteArrayView(data).sliced(form->mark));
        return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    }
    const QByteArray declared = declared_encoding(data);
    const QByteArray lower = declared.toLower();
    if (declared.isEmpty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii" ||
        lower == "ascii") {
        return data;
    }
    const auto text = decoded(declared.constData(), data);
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}

std::optional<QString> strings_text(const QByteArray& data) {
    if (const auto form = unicode_form(data)) {
        return decoded(form->encoding, QByteArrayView(data).sliced(form->mark));
    }
    if (auto utf8 = decoded(QStringDecoder::Utf8, data)) {
        return utf8;
    }
    const QByteArray detected = detected_encoding(data);
    std::optional<QString> best =
        detected.isEmpty() ? std::nullopt : decoded(detected.constData(), data);
    // Every byte is a MacRoman character: it is the fallback, and the
    // better reading of what the detector takes for a Windows code page.
    if (auto mac = decoded(MAC_ROMAN, data)) {
        if (!best || plausibility(*mac) > plausibility(*best)) {
            best = std::move(mac);
        }
    }
    return best;
}

} // namespace PropertyList::internal
