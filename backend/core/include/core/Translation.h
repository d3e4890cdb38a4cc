#pragma once

#include <QString>

// The back end's translations: GNU gettext catalogues of the domain
// "messages" under the resource folder's "locales". A text is looked up by its
// English form with its placeholders still unfilled; the caller fills them
// after the lookup.
namespace Translation {

// Chooses the catalogue for a locale name in the form language_TERRITORY
// (de_DE): the full name first, then the language alone (de), then English.
void init(const QString& locale_name);
// The system locale's catalogue. Done once at start-up; a lookup before it
// runs this itself.
void init_from_system();

QString locale_name();

QString text(const char* english);
QString text(const QString& english);

// Forgets the chosen catalogue; the next lookup takes the system locale again.
void reset();

} // namespace Translation
