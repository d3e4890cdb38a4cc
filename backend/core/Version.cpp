/*
 * Orders version texts by parsing each into numbers, a pre-release rank and a pre-release number,
 * then comparing these in that order. Parsing does not fail: what it cannot interpret is ignored.
 */
#include "core/Version.h"

#include <QList>
#include <algorithm>

namespace Version {

namespace {

// A release sorts after every pre-release of the same numbers.
constexpr int RELEASE_RANK = 3;

struct Parsed {
    QList<qulonglong> numbers;
    int tag_rank = RELEASE_RANK; // 0 "a", 1 "b", 2 "rc"
    qulonglong tag_number = 0;
};

int rank_of(const QString& tag) {
    if (tag == QLatin1String("a") || tag == QLatin1String("alpha")) {
        return 0;
    }
    if (tag == QLatin1String("b") || tag == QLatin1String("beta")) {
        return 1;
    }
    if (tag == QLatin1String("rc") || tag == QLatin1String("c") || tag == QLatin1String("pre")) {
        return 2;
    }
    return -1;
}

// Moves pos past the digits it reads and gives 0 when there are none. isDigit() also accepts
// digits of other scripts, for which subtracting '0' would be wrong, hence the ASCII limit.
qulonglong read_number(const QString& text, qsizetype& pos) {
    qulonglong value = 0;
    while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
        value = value * 10 + static_cast<qulonglong>(text[pos].unicode() - '0');
        ++pos;
    }
    return value;
}

// Text that is not a version at all reads as 0, so it orders before any real
// version instead of stopping the program.
Parsed parse(const QString& input) {
    Parsed parsed;
    const QString text = input.trimmed().toLower();
    qsizetype pos = 0;
    if (pos < text.size() && text[pos] == QLatin1Char('v')) {
        ++pos;
    }
    while (pos < text.size() && text[pos].isDigit()) {
        parsed.numbers.append(read_number(text, pos));
        // A dot is consumed only before another digit; in "1.0.rc1" the second dot is left for the
        // separator step below.
        if (pos + 1 < text.size() && text[pos] == QLatin1Char('.') && text[pos + 1].isDigit()) {
            ++pos;
        } else {
            break;
        }
    }
    if (pos < text.size() && QStringLiteral(".-_").contains(text[pos])) {
        ++pos;
    }
    qsizetype tag_end = pos;
    while (tag_end < text.size() && text[tag_end].isLetter()) {
        ++tag_end;
    }
    const int rank = rank_of(text.mid(pos, tag_end - pos));
    // An unknown or empty tag keeps the release rank, so "1.0+" equals "1.0". "v1.2-beta3" gives
    // the numbers 1 and 2, rank 1 and tag number 3; a bare "beta" counts as "beta0".
    if (rank >= 0) {
        parsed.tag_rank = rank;
        pos = tag_end;
        parsed.tag_number = read_number(text, pos);
    }
    return parsed;
}

} // namespace

int compare(const QString& a, const QString& b) {
    const Parsed left = parse(a);
    const Parsed right = parse(b);
    const qsizetype count = std::max(left.numbers.size(), right.numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Missing numbers count as 0, so "1.2" equals "1.2.0", and "1.10" comes after "1.9"
        // because whole numbers are compared.
        const qulonglong l = i < left.numbers.size() ? left.numbers[i] : 0;
        const qulonglong r = i < right.numbers.size() ? right.numbers[i] : 0;
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    if (left.tag_rank != right.tag_rank) {
        return left.tag_rank < right.tag_rank ? -1 : 1;
    }
    if (left.tag_number != right.tag_number) {
        return left.tag_number < right.tag_number ? -1 : 1;
    }
    return 0;
}

} // namespace Version
