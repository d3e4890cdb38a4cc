#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Property lists: read in any form macOS reads (XML in UTF-8, UTF-16 or the
// encoding its declaration names, binary, the old OpenStep text) by our own
// reader, written as XML or binary through libplist. Values map to QVariant: bool,
// qint64 (quint64 for an integer above that), double, QString, QByteArray,
// QDateTime, QVariantList and QVariantMap. A scalar whose text cannot be read
// (an <integer> that is no number) is an invalid QVariant, so that one bad
// value never costs the rest of the file.
//
// Property lists come from anyone (every installed app brings one), so
// reading is bounded: a file or text longer than max_bytes, nested deeper
// than max_depth, holding more than max_nodes values (counting each use of a
// shared value in the binary form), or more than max_text bytes of text and
// data in all, is no property list; nor is one whose texts hold a NUL.
namespace PropertyList {

struct Limits {
    qsizetype max_bytes = 1024 * 1024;
    int max_depth = 64;
    qsizetype max_nodes = 100000;
    qsizetype max_text = 4 * 1024 * 1024;
};

std::optional<QVariant> parse(const QByteArray& data, const Limits& limits = {});
std::optional<QVariantMap> parse_dict(const QByteArray& data, const Limits& limits = {});
// The top-level dictionary of a property-list file; nullopt when the file is
// missing, unreadable, not a regular file (a pipe or a device is never
// opened in a way that could block, nor read), longer than the limit, not a
// property list, or not a dictionary at its top.
std::optional<QVariantMap> read_dict_file(const QString& path, const Limits& limits = {});
// Only the given keys of the top-level dictionary, as read_keys_file() reads
// them from a file.
std::optional<QVariantMap> parse_keys(const QByteArray& data, const QStringList& keys,
                                      const Limits& limits = {});
// Only the given keys of the top-level dictionary, and only those whose values
// are texts, numbers, dates, data or true/false: what a program needs from an
// app's Info.plist. Arrays and dictionaries in the file are read past without
// being converted.
std::optional<QVariantMap> read_keys_file(const QString& path, const QStringList& keys,
                                          const Limits& limits = {});

// A strings table, as apps localize their Info.plist with (InfoPlist.strings):
// the text form ("key" = "value"; with keys quoted or not, comments, the
// escapes \" \n \U00E9 and octal ones) in UTF-8, UTF-16 or UTF-32 with or
// without a byte-order mark or a legacy encoding (told by ICU's detector,
// MacRoman where it reads better), or a property list (binary or XML) whose
// top is a dictionary. Only the texts are kept; nullopt when the data is none
// of these or breaks a limit.
std::optional<QHash<QString, QString>> parse_strings(const QByteArray& data,
                                                     const Limits& limits = {});
std::optional<QHash<QString, QString>> read_strings_file(const QString& path,
                                                         const Limits& limits = {});

// XML with the dictionary keys in alphabetical order.
QByteArray to_xml(const QVariant& value);
// The binary form (bplist00), as many app bundles ship their Info.plist.
QByteArray to_binary(const QVariant& value);

} // namespace PropertyList
