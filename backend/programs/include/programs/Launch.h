#pragma once

#include <QString>

// What became of a launch.
enum class LaunchOutcome {
    STARTED,       // "open" started the app; it is now the most recent one
    NOT_INSTALLED, // the bundle is no longer where the catalogue has it
    FAILED,        // "open" could not start it
    NO_TERMINAL,   // a desktop app that runs in a terminal, and none is installed
};

namespace Programs {

// Starts the app with "open" and its launch options, and waits for "open"
// to report. Only an app that started becomes the most recent one (and the
// record is saved). Throws OmbrixError for a key the catalogue does not know.
// A desktop app may be started by one of its actions (an id its entry
// lists); a bundle has none.
LaunchOutcome launch(const QString& appkey, const QString& action = {});

} // namespace Programs
