#pragma once

// What the benchmarks at several sizes share: timing, the median of the
// rounds, and the sizes to run (2,000, 10,000 and 50,000 apps unless the
// command line names others).

#include <QList>
#include <QString>
#include <algorithm>
#include <chrono>
#include <vector>

template <typename Work> double seconds_of(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline QList<int> sizes_from(int argc, char** argv) {
    if (argc <= 1) {
        return {2000, 10000, 50000};
    }
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    }
    return sizes;
}
