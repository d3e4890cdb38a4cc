#pragma once

#include <QString>

// The front end's texts: the catalogues of the domain "ombrix" under the
// bundle's Contents/Resources/locales, looked up with the shared translation
// module (translation/Translation.h: Translation::text, locale_name, reset).
namespace Translations {

// Where the catalogues are: the bundle's, or the build tree's for a program
// that runs outside a bundle (a test).
QString folder();
// Chooses the catalogue of the locale named (the system's when empty) and,
// when an application object exists, puts it behind every tr() of the front
// end and Qt's own texts (such as the names of modifier keys in a shortcut).
// The widgets made afterwards show its texts.
void install(const QString& locale_name = {});

} // namespace Translations
