#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How a typed text finds apps by their names, the same in the menu's filter
// and in the back end's search window and organizer: every word of the text
// (split at spaces) must occur in the name, letter case and accents not
// counting. Names with a word that starts with the text's first word come
// first, then the rest; each group keeps the order of the names given.
namespace NameMatch {

// A name or a typed text as it is compared: Unicode full case folding, then
// accents taken away ("Éditeur" and "EDITEUR" both give "editeur").
QString comparable(const QString& text);

// Every name an app is found by: the shown name, its other names (its
// English name, a desktop entry's untranslated name) and the last part of
// its bundle identifier ("com.microsoft.VSCode" gives "VSCode").
QStringList names_of(const QString& name, const QStringList& altnames, const QString& bundle_id);
// Several names made comparable into one text, kept apart so that no typed
// word runs from the end of one into the next.
QString comparable(const QStringList& names);

// The words of a typed text, as compared; none for an empty or blank text.
QStringList words(const QString& text);

enum class Fit { NONE, WORD_START, INSIDE };
// How a name, made comparable, fits the words of a text.
Fit fit(const QString& comparable_name, const QStringList& words);

// The positions of the names (each made comparable) that the text finds,
// in the order described above. An empty text finds nothing.
QList<qsizetype> matches(const QStringList& comparable_names, const QString& text);

} // namespace NameMatch
