// Prints where the back end's path functions point when run from wherever
// this executable lies; the tests place it inside and outside a bundle.
#include "core/Application.h"
#include "core/Paths.h"

#include <cstdio>

int main() {
    const auto line = [](const char* name, const QString& value) {
        std::printf("%s=%s\n", name, value.toUtf8().constData());
    };
    line("frozen", Paths::in_bundle() ? QStringLiteral("true") : QStringLiteral("false"));
    line("bundle", Paths::app_bundle());
    line("updater", Paths::updater_folder());
    line("parent_exe", Paths::frontend_executable());
    line("parent_bundle", Paths::frontend_bundle());
    line("resources", Paths::base());
    line("locales", Paths::locales());
    line("image", Paths::image(QStringLiteral("icon.png")));
    return 0;
}
