#pragma once

#include <QString>

// The front end's translations: GNU gettext catalogues of the domain "ombrix"
// under the bundle's Contents/Resources/locales, chosen as the back end
// chooses its own: the locale's full name first (de_DE), then its language
// alone (de), then the English texts themselves. A text is looked up by its
// English form with its placeholders still unfilled.
//
// Once installed, every tr() of the front end (and Qt's own texts, such as
// the names of modifier keys in a shortcut) goes through the catalogue.
namespace Translations {

// Where the catalogues are: the bundle's, or the build tree's for a program
// that runs outside a bundle (a test).
QString folder();
// Chooses the catalogue of the locale named (the system's when empty) and,
// when an application object exists, puts it behind tr(). The widgets made
// afterwards show its texts.
void install(const QString& locale_name = {});
// The locale whose catalogue is chosen; empty before the first choice.
QString localeName();
// The text in the chosen catalogue (the system's, chosen on first use), or
// the English text when the catalogue has no entry for it.
QString text(const char* english);
// Forgets the choice and takes the catalogue away from tr().
void remove();

} // namespace Translations
