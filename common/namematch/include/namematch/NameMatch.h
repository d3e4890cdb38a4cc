#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// How a typed text finds apps by their names, the same in the menu's filter
// and in the back end's search window and organizer. A name fits a typed text
// in one of these ways, the better first:
//
//   exact        "notes"  Notes
//   prefix       "no"     Notes
//   word starts  "vsc"    Visual Studio Code, "gb" GarageBand (a capital
//                         after a small letter and a digit after a letter
//                         start words: "p3" Pixelmator 3)
//   substring    "note"   Keynote (every typed word inside the name)
//   subsequence  "ntes"   Notes (the letters in order from the start of a
//                         word, others between), and from four letters on
//                         with one typed letter the name lacks or two typed
//                         letters swapped: "notse" Notes
//
// compared after Unicode full case folding with accents ignored ("Éditeur"
// and "EDITEUR" are alike, "ß" is "ss"). An app is found by every name it
// has (its shown name, its English name, its bundle identifier's last part,
// a desktop entry's generic name and keywords); the best fit counts. Apps of
// the same fit go by how often and how recently they were launched, then by
// how well they fit (fewer words passed over, an earlier place, fewer
// letters between),
// then keep the order they were given in.
namespace NameMatch {

// A name or a typed text as it is compared: Unicode full case folding, then
// accents taken away ("Éditeur" and "EDITEUR" both give "editeur").
QString comparable(const QString& text);

// The words of a typed text, as compared; none for an empty or blank text.
QStringList words(const QString& text);

// Every name an app is found by: the shown name, its other names (its
// English name, a desktop entry's untranslated name) and the last part of
// its bundle identifier ("com.microsoft.VSCode" gives "VSCode").
QStringList names_of(const QString& name, const QStringList& altnames, const QString& bundle_id);

// A name made ready for matching, once per name: its comparable text, where
// each of its units came from in the name, and which units start a word.
class Prepared {
public:
    Prepared() = default;
    explicit Prepared(const QString& name);

    const QString& text() const { return text_; }
    bool startsWord(qsizetype i) const { return starts_[i]; }
    qsizetype origin(qsizetype i) const { return origin_[i]; }
    qsizetype width(qsizetype i) const { return widths_[i]; }
    quint64 letters() const { return letters_; }

private:
    QString text_;
    QList<qsizetype> origin_; // index in the name of the character each unit of text_ is of
    QList<qsizetype> widths_; // that character's length in the name (2: a surrogate pair)
    QList<bool> starts_;
    quint64 letters_ = 0; // a bit for each letter class present
};

// The names of one app, made ready; the first is the one shown.
using Forms = QList<Prepared>;
Forms prepare(const QStringList& names);

// A typed text made ready for matching, once per key press.
class Query {
public:
    explicit Query(const QString& typed);
    bool empty() const { return letters_.isEmpty(); }
    const QString& text() const { return text_; }       // words joined by one space
    const QString& letters() const { return letters_; } // the words without spaces
    const QStringList& words() const { return words_; }
    quint64 mask() const { return mask_; }

private:
    QString text_;
    QString letters_;
    QStringList words_;
    quint64 mask_ = 0;
};

enum class Fit { NONE = 0, SUBSEQUENCE, SUBSTRING, WORD_STARTS, PREFIX, EXACT };

struct Match {
    Fit fit = Fit::NONE;
    int quality = 0;     // within a fit: the higher the better
    qsizetype form = -1; // which of the app's names fits
    // The matched letters' places in that name: ranges (start, length).
    QList<std::pair<qsizetype, qsizetype>> ranges;
    explicit operator bool() const { return fit != Fit::NONE; }
};

// How a name fits a typed text.
Match match(const Prepared& name, const Query& query);
// How the best of an app's names fits (the shown name where several fit
// alike); its letters are the shown name's wherever that fits at all.
Match best(const Forms& forms, const Query& query);

// The positions of the apps the text finds, best first as described above.
// launches(i) tells how much the app at i was used (higher: more, more
// recently); without it, no app counts as used. An empty text finds nothing.
using Launches = std::function<double(qsizetype)>;
QList<qsizetype> rank(const QList<Forms>& apps, const QString& text, const Launches& launches = {});
// The same, with each found app's match.
struct Ranked {
    qsizetype index;
    Match match;
    double used = 0; // launches(index)
};
QList<Ranked> ranked(const QList<Forms>& apps, const QString& text, const Launches& launches = {});

// The matched letters of a shown name, as ranges (start, length) of the
// name's characters, for painting them bold; none when another name fit.
QList<std::pair<qsizetype, qsizetype>> shownRanges(const Match& match);

} // namespace NameMatch
