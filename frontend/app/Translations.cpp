/*
 * Finds the folder with the translations, in the running bundle or else in the development one,
 * and gives it to Translation together with the locale before the translator is installed.
 */
#include "app/Translations.h"

#include "app/BundleInfo.h"
#include "platform/Paths.h"
#include "translation/Translation.h"

#include <QFileInfo>
#include <QLocale>

namespace Translations {

QString folder() {
    const QString resources = BundleInfo::resources_path();
    const QString locales = resources + QStringLiteral("/locales");
    // With no resources path, locales would be "/locales" at the root of the disk, so the empty
    // case is ruled out first.
    if (!resources.isEmpty() && QFileInfo(locales).isDir()) {
        return locales;
    }
    // A test outside the bundle: the build tree's bundle.
    const QString development = Platform::development_bundle();
    return development.isEmpty() ? QString()
                                 : development + QStringLiteral("/Contents/Resources/locales");
}

void install(const QString& locale_name) {
    Translation::init({folder(), QStringLiteral("ombrix")},
                      locale_name.isEmpty() ? QLocale::system().name() : locale_name);
    Translation::install_translator();
}

} // namespace Translations
