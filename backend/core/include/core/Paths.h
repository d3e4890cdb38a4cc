#pragma once

#include <QString>

// Paths inside the back end's resource folder: the bundle's
// "Contents/Resources" when running from the bundle, the build tree's bundle
// in a development run.
class Paths {
public:
    static QString base(const QString& filename = {});
    static QString image(const QString& filename);
    static QString defaults(const QString& filename);
    static QString locales(const QString& filename = {});
    static QString scripts(const QString& filename);
};
