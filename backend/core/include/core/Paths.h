#pragma once

#include "translation/Translation.h"

#include <QString>

// The back end's places on disk.
class Paths {
public:
    // Inside the back end's resource folder: the bundle's
    // "Contents/Resources" when running from the bundle, the build tree's
    // bundle in a development run.
    static QString base(const QString& filename = {});
    static QString image(const QString& filename);
    static QString defaults(const QString& filename);
    static QString locales(const QString& filename = {});
    // The back end's texts: the catalogues of the domain "messages" in locales().
    static Translation::Catalogues catalogues();
    static QString scripts(const QString& filename);

    // The bundles; empty in a development run outside a bundle.
    static bool in_bundle();
    static QString executable();
    static QString app_bundle(); // the back end's, Ombrix4Mac.app
    static QString frontend_executable();
    static QString frontend_bundle(); // Ombrix.app, which holds the back end's
    static QString updater_folder();  // where the updater helper app lies

    // Per user (inside the sandbox's container when the build is sandboxed).
    static QString prefs_file();
    static QString appdata();
    static QString menu_icons();
    static QString update_cache();
    static QString launch_agent_file(); // never inside a container
};
