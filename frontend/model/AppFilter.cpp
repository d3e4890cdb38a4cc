#include "model/AppFilter.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace AppFilter {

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

QList<TreeItem> matches(const QList<TreeItem>& apps, const QStringList& comparable_names,
                        const QString& text) {
    const QStringList words = comparable(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return {};
    }
    QList<TreeItem> first;
    QList<TreeItem> rest;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const QString& name = comparable_names.value(i);
        bool all = true;
        for (const QString& word : words) {
            if (!name.contains(word)) {
                all = false;
                break;
            }
        }
        if (all) {
            (starts_a_word(name, words.first()) ? first : rest).append(apps[i]);
        }
    }
    return first + rest;
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QString& text) {
    QStringList names;
    names.reserve(apps.size());
    for (const TreeItem& app : apps) {
        names.append(comparable(app.name));
    }
    return matches(apps, names, text);
}

} // namespace AppFilter
