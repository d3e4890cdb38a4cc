// Prints where the back end's path functions point when run from wherever
// this executable lies; the tests place it inside and outside a bundle.
#include "core/Application.h"
#include "core/Paths.h"

#include <cstdio>

int main() {
    const auto line = [](const char* name, const QString& value) {
        std::printf("%s=%s\n", name, value.toUtf8().constData());
    };
    line("frozen", Application::is_frozen() ? QStringLiteral("true") : QStringLiteral("false"));
    line("bundle", Application::get_app_bundle_path());
    line("updater", Application::get_updater_app_folder_path());
    line("parent_exe", Application::get_parent_exe_path());
    line("parent_bundle", Application::get_parent_app_bundle_path());
    line("resources", Paths::base());
    line("locales", Paths::locales());
    line("image", Paths::image(QStringLiteral("icon.png")));
    return 0;
}
