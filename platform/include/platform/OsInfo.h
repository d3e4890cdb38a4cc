#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// Facts about the operating system the programs run on.
//
// Off macOS the stand-in setting OMBRIX_OS_VERSION is the macOS version the
// programs report (default "15.0"); it is read at each call, so a test can
// change it while it runs.
namespace Platform {

// macOS, or a system the stand-in layer serves.
bool is_supported();

// The macOS product version ("15.0"), and its major number (15).
QString os_version();
int os_major_version();

// The processor's name as macOS gives it ("arm64", "x86_64").
QString os_arch();

// The machine's memory in bytes; nullopt when the system does not tell.
std::optional<quint64> physical_memory();

// The name of a running process ("Ombrix"); empty when there is none.
QString process_name(pid_t pid);

} // namespace Platform
