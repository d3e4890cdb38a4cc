#pragma once

#include <QString>

namespace Programs {

// Starts the app with "open" and its launch options; when it started, the app
// becomes the most recent one and the record is saved.
void launch(const QString& appkey);

} // namespace Programs
