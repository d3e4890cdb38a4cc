#pragma once

#include <QString>

// The programs' texts in the user's language, from GNU gettext catalogues.
// Each program names its own catalogues (the back end and its updater helper
// the domain "messages", the front end "ombrix", each in a folder of its
// bundle) and chooses the one of the user's locale once, at start, before its
// first text. A text is looked up by its English form with its placeholders
// still unfilled; the caller fills them after the lookup.
namespace Translation {

// The files "<folder>/<locale>/LC_MESSAGES/<domain>.mo".
struct Catalogues {
    QString folder;
    QString domain;
};

// Chooses among the catalogues the one for a locale name of the form
// language_TERRITORY (de_DE): the full name's first, then the language's
// alone (de), else none, and the English texts show. The catalogue chosen
// stands alone: a text a territory's catalogue lacks shows in English, not
// in the language's.
void init(const Catalogues& catalogues, const QString& locale_name);
// The same for the system's locale (LC_ALL, else LANG).
void init_from_system(const Catalogues& catalogues);

// The locale chosen; empty before a choice.
QString locale_name();

// The text in the chosen catalogue; the English text itself when the
// catalogue has no entry for it, or before a choice. Callable from any thread.
QString text(const char* english);
QString text(const QString& english);

// Puts the chosen catalogue, and each one chosen later, behind every tr() of
// the program and Qt's own texts (such as the names of modifier keys in a
// shortcut); where it has no entry, tr() shows the English text. Needs the
// application object; widgets made afterwards show the texts. With a
// context, only the texts of that tr() context ("QShortcut": the key names
// Qt writes in a shortcut) are looked up.
void install_translator(const char* context = nullptr);

// Forgets the choice and takes the catalogue away from tr(): the English
// texts show again.
void reset();

} // namespace Translation
