/*
 * Prints lines to stdout: line() in every build, trace() only where OMBRIX_FE_TRACE is defined.
 */
#include "model/Trace.h"

#include <cstdio>
#include <mutex>

namespace Trace {

namespace {
std::mutex stdout_mutex;

void write(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    // Held over write and flush, so lines from two threads don't mix and each is pushed out at
    // once.
    const std::lock_guard<std::mutex> guard(stdout_mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
} // namespace

bool enabled() {
#ifdef OMBRIX_FE_TRACE
    return true;
#else
    return false;
#endif
}

void line(const QString& text) {
    write(text);
}

void trace(const QString& text) {
    if (enabled()) {
        write(text);
    }
}

} // namespace Trace
