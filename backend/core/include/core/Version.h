#pragma once

#include <QString>

// Program versions: dotted decimal components, a missing component counting as
// 0, and an optional pre-release tag ("a" < "b" < "rc", then its number) that
// orders before the release itself: 1.0a1 < 1.0b2 < 1.0rc1 < 1.0 = 1.0.0 < 1.0.1.
namespace Version {

// Negative, zero or positive as a orders before, equal to or after b.
int compare(const QString& a, const QString& b);

inline bool is_older(const QString& a, const QString& b) {
    return compare(a, b) < 0;
}

} // namespace Version
