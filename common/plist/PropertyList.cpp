/*
 * Turns property-list bytes or files into Qt values, and Qt values back into XML or binary lists.
 * The two directions take separate roads: the parse functions hand the bytes to internal::read or
 * internal::read_openstep, while to_xml and to_binary build a libplist tree with from_variant and
 * let that library serialize it. The file variants load the bytes through read_limited and pass
 * them on to the matching parse function. A failed read gives nullopt, which keeps it apart from
 * an empty dictionary. No state is kept between calls.
 */
#include "plist/PropertyList.h"

#include "Encodings.h"
#include "Reader.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PropertyList {

namespace {

// plist_t is a void pointer, so unique_ptr needs this deleter to know how to release it.
// plist_free on the root releases the children too; a node that already has a parent must not get
// a PlistPtr of its own.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 MAC_EPOCH_OFFSET = 978307200;

// Builds the node for a value, recursing into lists and maps. The caller owns the returned node; a
// child passes to the array or dictionary it is added to.
plist_t from_variant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - MAC_EPOCH_OFFSET * 1000;
        // Rounds towards minus infinity so that the microsecond part is never negative: ms = -1
        // gives sec = (-1 - 999) / 1000 = -1 and (-1 + 1000) * 1000 = 999000 microseconds, where
        // plain division would give 0 and -1000.
        const qint64 sec = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        return plist_new_date(static_cast<int32_t>(sec),
                              static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_array_append_item(array, from_variant(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        // QVariantMap iterates in key order, which gives the alphabetical
        // order of the written keys.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_dict_set_item(dict, it.key().toUtf8().constData(), from_variant(it.value()));
        }
        return dict;
    }
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

// A regular file of at most max_bytes, whole; nullopt for anything else. The
// open never blocks (a pipe would wait for a writer) and a device is never
// read (it may never end).
std::optional<QByteArray> read_limited(const QString& path, qsizetype max_bytes) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // Checks the open descriptor, not the path, so the file examined is the file read even if the
    // path is replaced in between.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > max_bytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    data.reserve(static_cast<qsizetype>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The size is checked again while reading because the file may grow after fstat. Only a
        // clean end of file (n == 0) yields the data; a read error or one byte too many yields
        // nullopt.
        if (n <= 0 || data.size() + n > max_bytes) {
            ::close(fd);
            return n == 0 ? std::optional<QByteArray>(data) : std::nullopt;
        }
        data.append(chunk, static_cast<qsizetype>(n));
    }
}

} // namespace

std::optional<QVariant> parse(const QByteArray& data, const Limits& limits) {
    return internal::read(data, limits, {});
}

std::optional<QVariantMap> parse_dict(const QByteArray& data, const Limits& limits) {
    const auto value = parse(data, limits);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value->toMap();
}

std::optional<QVariantMap> read_dict_file(const QString& path, const Limits& limits) {
    const auto data = read_limited(path, limits.max_bytes);
    return data ? parse_dict(*data, limits) : std::nullopt;
}

std::optional<QVariantMap> read_keys_file(const QString& path, const QStringList& keys,
                                          const Limits& limits) {
    const auto data = read_limited(path, limits.max_bytes);
    return data ? parse_keys(*data, keys, limits) : std::nullopt;
}

// With an empty key list internal::read applies no filter, so this then returns the whole
// dictionary just as parse_dict does.
std::optional<QVariantMap> parse_keys(const QByteArray& data, const QStringList& keys,
                                      const Limits& limits) {
    const auto value = internal::read(data, limits, keys);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value->toMap();
}

std::optional<QHash<QString, QString>> parse_strings(const QByteArray& data, const Limits& limits) {
    // Needed here because strings_text runs over the data before internal::read gets to apply its
    // own size check.
    if (data.size() > limits.max_bytes) {
        return std::nullopt;
    }
    std::optional<QVariant> value;
    if (data.startsWith("bplist0")) {
        value = internal::read(data, limits, {});
    } else if (const std::optional<QString> text = internal::strings_text(data)) {
        const qsizetype first =
            std::find_if(text->cbegin(), text->cend(), [](QChar c) { return !c.isSpace(); }) -
            text->cbegin();
        if (first < text->size() && text->at(first) == QLatin1Char('<')) {
            // The re-encoded text is measured against max_bytes once more inside internal::read,
            // and its size may differ from that of data.
            value = internal::read(text->toUtf8(), limits, {}); // an XML property list
        } else {
            value = internal::read_openstep(*text, limits, {}, true);
        }
    }
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    QHash<QString, QString> table;
    const QVariantMap map = value->toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Entries that are not strings, such as nested dictionaries, are dropped without failing
        // the table.
        if (it.value().typeId() == QMetaType::QString) {
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

std::optional<QHash<QString, QString>> read_strings_file(const QString& path,
                                                         const Limits& limits) {
    const auto data = read_limited(path, limits.max_bytes);
    return data ? parse_strings(*data, limits) : std::nullopt;
}

QByteArray to_xml(const QVariant& value) {
    PlistPtr root(from_variant(value));
    char* xml = nullptr;
    uint32_t length = 0;
    // If libplist produces nothing, xml stays null and length 0, so the result is an empty array
    // and free has nothing to do.
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    QByteArray result(xml, static_cast<qsizetype>(length));
    std::free(xml);
    return result;
}

QByteArray to_binary(const QVariant& value) {
    PlistPtr root(from_variant(value));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(root.get()), &bin, &length);
    QByteArray result(bin, static_cast<qsizetype>(length));
    std::free(bin);
    return result;
}

} // namespace PropertyList
