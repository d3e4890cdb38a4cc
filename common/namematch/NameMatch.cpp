#include "namematch/NameMatch.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace NameMatch {

QString comparable(const QString& text) {
    // Full folding can grow a text (ß -> ss): at most three units per unit.
    QString folded(text.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(text.utf16()),
                      static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    folded = U_FAILURE(status) ? text.toCaseFolded() : folded.left(written);
    // Accents: the marks of the decomposed text are left out.
    const QString decomposed = folded.normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing) {
            plain.append(c);
        }
    }
    return plain;
}

QStringList names_of(const QString& name, const QStringList& altnames, const QString& bundle_id) {
    QStringList names{name};
    for (const QString& other : altnames) {
        if (!other.isEmpty() && !names.contains(other)) {
            names.append(other);
        }
    }
    const QString last = bundle_id.section(QLatin1Char('.'), -1);
    if (!last.isEmpty() && !names.contains(last, Qt::CaseInsensitive)) {
        names.append(last);
    }
    return names;
}

QString comparable(const QStringList& names) {
    if (names.size() == 1) {
        return comparable(names.first());
    }
    QString joined;
    for (const QString& name : names) {
        if (!joined.isEmpty()) {
            joined.append(QChar(0x1F)); // a unit separator: no letter, in no typed text
        }
        joined.append(comparable(name));
    }
    return joined;
}

QStringList words(const QString& text) {
    return comparable(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

namespace {

// Whether a word of the name starts with the word.
bool starts_a_word(const QString& name, const QString& word) {
    qsizetype from = 0;
    while ((from = name.indexOf(word, from)) >= 0) {
        if (from == 0 || !name[from - 1].isLetterOrNumber()) {
            return true;
        }
        ++from;
    }
    return false;
}

} // namespace

Fit fit(const QString& comparable_name, const QStringList& words) {
    if (words.isEmpty()) {
        return Fit::NONE;
    }
    for (const QString& word : words) {
        if (!comparable_name.contains(word)) {
            return Fit::NONE;
        }
    }
    return starts_a_word(comparable_name, words.first()) ? Fit::WORD_START : Fit::INSIDE;
}

QList<qsizetype> matches(const QStringList& comparable_names, const QString& text) {
    const QStringList typed = words(text);
    QList<qsizetype> first;
    QList<qsizetype> rest;
    if (typed.isEmpty()) {
        return first;
    }
    for (qsizetype i = 0; i < comparable_names.size(); ++i) {
        switch (fit(comparable_names[i], typed)) {
        case Fit::WORD_START:
            first.append(i);
            break;
        case Fit::INSIDE:
            rest.append(i);
            break;
        case Fit::NONE:
            break;
        }
    }
    return first + rest;
}

} // namespace NameMatch
