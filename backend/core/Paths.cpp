#include "core/Paths.h"

#include "BuildConfig.h"
#include "core/Application.h"

namespace {

QString resource_folder() {
    if (Application::is_frozen()) {
        return Application::get_app_bundle_path() + QStringLiteral("/Contents/Resources");
    }
    return QString::fromUtf8(BuildConfig::BUILD_RESOURCES_DIR);
}

QString join(const QString& folder, const QString& filename) {
    return filename.isEmpty() ? folder : folder + QLatin1Char('/') + filename;
}

} // namespace

QString Paths::base(const QString& filename) {
    return join(resource_folder(), filename);
}

QString Paths::image(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/img"), filename);
}

QString Paths::defaults(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/defaults"), filename);
}

QString Paths::locales(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/locales"), filename);
}

QString Paths::scripts(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/scripts"), filename);
}
