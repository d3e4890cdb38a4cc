#pragma once

#include <QString>

// The front end's two output channels: lines on standard output that are
// always written ("Ombrix: ..." errors), and trace lines written only in debug
// builds. Each call writes one whole line.
namespace Trace {

void line(const QString& text);  // always
void trace(const QString& text); // debug builds only

bool enabled();

} // namespace Trace
