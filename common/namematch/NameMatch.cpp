#include "namematch/NameMatch.h"

#include <algorithm>
#include <bit>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

namespace NameMatch {

namespace {

// The code point at i of text and how many UTF-16 units it takes (a lone
// surrogate counts as itself).
char32_t code_at(const QString& text, qsizetype i, qsizetype* width) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *width = 1;
    return text[i].unicode();
}

// Full case folding and no accents for one code point; ASCII, which most
// names are made of, without ICU.
void fold_into(char32_t code, QString& out) {
    if (code < 0x80) {
        out.append(QChar(static_cast<char16_t>(code >= 'A' && code <= 'Z' ? code + 32 : code)));
        return;
    }
    char16_t units[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, code);
    char16_t folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = u_strFoldCase(folded, 8, units, length, U_FOLD_CASE_DEFAULT, &status);
    const QString decomposed =
        (U_FAILURE(status) ? QString::fromUcs4(&code, 1).toCaseFolded()
                           : QString(reinterpret_cast<const QChar*>(folded), written))
            .normalized(QString::NormalizationForm_KD);
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing) {
            // A compatibility form may decompose to a capital ("𝔸" to "A").
            out.append(c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32) : c);
        }
    }
}

// The bit of a folded unit in a name's letter set: one for each of a-z and
// 0-9, the rest shared among the remaining bits.
quint64 letter_bit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'a' && u <= 'z') {
        return quint64(1) << (u - 'a');
    }
    if (u >= '0' && u <= '9') {
        return quint64(1) << (26 + (u - '0'));
    }
    return quint64(1) << (36 + (u % 28));
}

bool is_alnum(char32_t code) {
    return u_isalnum(static_cast<UChar32>(code));
}

// The word-start fit: the typed letters split into pieces, each the start
// of a word of the name, the words in order ("vsc": Visual Studio Code).
class WordStarts {
public:
    WordStarts(const Prepared& name, const QString& letters)
        : text_(name.text()), name_(name), letters_(letters) {}

    // Fills the matched units; false when the letters do not split so.
    bool find(QList<qsizetype>* units, int* skipped) {
        bool starts = false; // the first letter starts a word somewhere
        for (qsizetype i = 0; i < text_.size() && !starts; ++i) {
            starts = name_.startsWord(i) && text_[i] == letters_[0];
        }
        if (!starts) {
            return false;
        }
        failed_.assign(static_cast<size_t>((letters_.size() + 1) * (text_.size() + 1)), 0);
        if (!from(0, 0, units)) {
            return false;
        }
        // The words passed over before the last piece.
        *skipped = 0;
        for (qsizetype unit = 0; unit < units->back(); ++unit) {
            if (name_.startsWord(unit) && !units->contains(unit)) {
                ++*skipped;
            }
        }
        return true;
    }

private:
    char& failed(qsizetype letter, qsizetype position) {
        return failed_[static_cast<size_t>(letter * (text_.size() + 1) + position)];
    }

    bool from(qsizetype letter, qsizetype position, QList<qsizetype>* units) {
        if (letter == letters_.size()) {
            return true;
        }
        if (failed(letter, position)) {
            return false;
        }
        for (qsizetype start = position; start < text_.size(); ++start) {
            if (!name_.startsWord(start) || text_[start] != letters_[letter]) {
                continue;
            }
            qsizetype length = 0;
            while (letter + length < letters_.size() && start + length < text_.size() &&
                   text_[start + length] == letters_[letter + length]) {
                ++length;
            }
            // The longest piece first: "stu" takes "Stu" of Studio whole.
            for (qsizetype k = length; k >= 1; --k) {
                const qsizetype mark = units->size();
                for (qsizetype j = 0; j < k; ++j) {
                    units->append(start + j);
                }
                if (from(letter + k, start + k, units)) {
                    return true;
                }
                units->resize(mark);
            }
        }
        failed(letter, position) = 1;
        return false;
    }

    const QString& text_;
    const Prepared& name_;
    const QString& letters_;
    std::vector<char> failed_;
};

// The subsequence fit, with at most one typed letter the name lacks or two
// typed letters swapped. Fills the matched units; returns the number of
// errors (0 or 1), or -1 for no fit.
int subsequence(const QString& text, const QString& letters, QList<qsizetype>* units) {
    const qsizetype n = text.size();
    const qsizetype m = letters.size();
    // forward[i]: the units of the first i letters matched as early as can be.
    QList<qsizetype> forward;
    forward.reserve(m);
    qsizetype at = 0;
    for (qsizetype i = 0; i < m; ++i) {
        while (at < n && text[at] != letters[i]) {
            ++at;
        }
        if (at == n) {
            break;
        }
        forward.append(at++);
    }
    if (forward.size() == m) {
        *units = forward;
        return 0;
    }
    if (m < 4) {
        return -1; // three letters with an error would fit nearly any name
    }
    // backward[i]: the unit of letter i when letters i.. are matched as late
    // as can be (n where they cannot be).
    QList<qsizetype> backward(m + 1, n);
    backward[m] = n;
    at = n - 1;
    for (qsizetype i = m - 1; i >= 0; --i) {
        while (at >= 0 && text[at] != letters[i]) {
            --at;
        }
        if (at < 0) {
            break;
        }
        backward[i] = at--;
    }
    const auto after = [&forward](qsizetype i) { return i == 0 ? 0 : forward[i - 1] + 1; };
    const auto tail = [&backward, m](qsizetype from, QList<qsizetype>* out) {
        for (qsizetype j = from; j < m; ++j) {
            out->append(backward[j]);
        }
    };
    const qsizetype matched = forward.size();
    // A letter the name lacks: the letters before it early, the ones after late.
    for (qsizetype i = 0; i <= matched && i < m; ++i) {
        const bool rest_fits = i + 1 == m || (backward[i + 1] < n && after(i) <= backward[i + 1]);
        if (rest_fits) {
            *units = forward.mid(0, i);
            tail(i + 1, units);
            return 1;
        }
    }
    // Two letters swapped.
    for (qsizetype i = 0; i + 1 < m && i <= matched; ++i) {
        qsizetype first = after(i);
        while (first < n && text[first] != letters[i + 1]) {
            ++first;
        }
        qsizetype second = first + 1;
        while (second < n && text[second] != letters[i]) {
            ++second;
        }
        if (first >= n || second >= n) {
            continue;
        }
        if (i + 2 == m || (backward[i + 2] < n && second < backward[i + 2])) {
            *units = forward.mid(0, i);
            units->append(first);
            units->append(second);
            tail(i + 2, units);
            return 1;
        }
    }
    return -1;
}

} // namespace

QString comparable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype width = 1;
        const char32_t code = code_at(text, i, &width);
        fold_into(code, out);
        i += width;
    }
    return out;
}

QStringList words(const QString& text) {
    return comparable(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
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

Prepared::Prepared(const QString& name) {
    text_.reserve(name.size());
    origin_.reserve(name.size());
    starts_.reserve(name.size());
    widths_.reserve(name.size());
    char32_t before = 0;
    for (qsizetype i = 0; i < name.size();) {
        qsizetype width = 1;
        const char32_t code = code_at(name, i, &width);
        char32_t next = 0;
        if (i + width < name.size()) {
            next = name[i + width].unicode();
        }
        const auto upper = [](char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; };
        const auto lower = [](char32_t c) { return u_islower(static_cast<UChar32>(c)) != 0; };
        const auto digit = [](char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; };
        const bool start =
            is_alnum(code) &&
            (i == 0 || !is_alnum(before) || (lower(before) && upper(code)) ||
             (digit(code) != digit(before)) || (upper(before) && upper(code) && lower(next)));
        const qsizetype first = text_.size();
        fold_into(code, text_);
        for (qsizetype unit = first; unit < text_.size(); ++unit) {
            origin_.append(i);
            widths_.append(width);
            starts_.append(start && unit == first);
            letters_ |= letter_bit(text_[unit]);
        }
        before = code;
        i += width;
    }
}

Forms prepare(const QStringList& names) {
    Forms forms;
    forms.reserve(names.size());
    for (const QString& name : names) {
        forms.append(Prepared(name));
    }
    return forms;
}

Query::Query(const QString& typed) {
    words_ = NameMatch::words(typed);
    text_ = words_.join(QLatin1Char(' '));
    letters_ = words_.join(QString());
    for (const QChar c : std::as_const(letters_)) {
        mask_ |= letter_bit(c);
    }
}

Match match(const Prepared& name, const Query& query) {
    Match found;
    const QString& text = name.text();
    if (query.empty() || text.isEmpty()) {
        return found;
    }
    QList<qsizetype> units;
    const auto finish = [&](Fit fit, int quality) {
        found.fit = fit;
        found.quality = quality;
        // The units' characters, next ones joined into one range.
        for (const qsizetype unit : std::as_const(units)) {
            const qsizetype start = name.origin(unit);
            const qsizetype end = start + name.width(unit);
            if (!found.ranges.isEmpty() &&
                found.ranges.back().first + found.ranges.back().second >= start) {
                auto& last = found.ranges.back();
                last.second = std::max(last.first + last.second, end) - last.first;
            } else {
                found.ranges.append({start, end - start});
            }
        }
        return found;
    };
    const QString& typed = query.text();
    if (text.startsWith(typed)) {
        // One range: from the first character to the last one typed.
        const qsizetype last = typed.size() - 1;
        found.fit = text.size() == typed.size() ? Fit::EXACT : Fit::PREFIX;
        found.ranges.append({0, name.origin(last) + name.width(last)});
        return found;
    }
    // Every typed letter is in the name, or all but one of them.
    const int missing = std::popcount(query.mask() & ~name.letters());
    if (missing == 0) {
        int skipped = 0;
        if (WordStarts(name, query.letters()).find(&units, &skipped)) {
            return finish(Fit::WORD_STARTS, -skipped * 4 - static_cast<int>(units.size()));
        }
        units.clear();
        qsizetype first = -1;
        bool inside = true;
        for (const QString& word : query.words()) {
            const qsizetype at = text.indexOf(word);
            if (at < 0) {
                inside = false;
                break;
            }
            first = first < 0 ? at : std::min(first, at);
            for (qsizetype i = 0; i < word.size(); ++i) {
                units.append(at + i);
            }
        }
        if (inside) {
            std::sort(units.begin(), units.end());
            return finish(Fit::SUBSTRING, -static_cast<int>(first));
        }
        units.clear();
    }
    // Letters in order from the start of a word of the name on ("ntes":
    // Notes, not the "n" inside Keynote).
    if (missing <= 1) {
        // The first letter matched is the first typed one, or the second
        // (the first left out, or the two swapped).
        const QString& letters = query.letters();
        const QChar second = letters.size() > 1 ? letters[1] : letters[0];
        for (qsizetype start = 0; start < text.size(); ++start) {
            if (!name.startsWord(start) || (text[start] != letters[0] && text[start] != second)) {
                continue;
            }
            const int errors = subsequence(text.sliced(start), query.letters(), &units);
            if (errors < 0 || units.isEmpty() || units.front() != 0) {
                units.clear();
                continue;
            }
            for (qsizetype& unit : units) {
                unit += start;
            }
            const qsizetype span = units.back() - units.front() + 1;
            return finish(Fit::SUBSEQUENCE, -errors * 1000 - static_cast<int>(span - units.size()));
        }
    }
    return found;
}

Match best(const Forms& forms, const Query& query) {
    Match chosen;
    Match shown; // the shown name's, for the letters painted
    for (qsizetype i = 0; i < forms.size(); ++i) {
        Match candidate = match(forms[i], query);
        candidate.form = i;
        if (i == 0 && candidate) {
            shown = candidate;
        }
        if (candidate.fit > chosen.fit ||
            (candidate.fit == chosen.fit && candidate && candidate.quality > chosen.quality)) {
            chosen = std::move(candidate);
        }
    }
    // Ranked by its best name; the letters shown are the shown name's
    // wherever that fits too.
    if (chosen.form != 0 && shown) {
        chosen.form = 0;
        chosen.ranges = std::move(shown.ranges);
    }
    return chosen;
}

QList<Ranked> ranked(const QList<Forms>& apps, const QString& text, const Launches& launches) {
    const Query query(text);
    QList<Ranked> found;
    if (query.empty()) {
        return found;
    }
    found.reserve(apps.size() / 4);
    for (qsizetype i = 0; i < apps.size(); ++i) {
        if (Match m = best(apps[i], query)) {
            found.append({i, std::move(m), 0.0});
        }
    }
    if (launches) {
        for (Ranked& app : found) {
            app.used = launches(app.index);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Ranked& a, const Ranked& b) {
        if (a.match.fit != b.match.fit) {
            return a.match.fit > b.match.fit;
        }
        if (a.used != b.used) {
            return a.used > b.used;
        }
        return a.match.quality > b.match.quality;
    });
    return found;
}

QList<qsizetype> rank(const QList<Forms>& apps, const QString& text, const Launches& launches) {
    QList<qsizetype> positions;
    for (const Ranked& found : ranked(apps, text, launches)) {
        positions.append(found.index);
    }
    return positions;
}

QList<std::pair<qsizetype, qsizetype>> shownRanges(const Match& match) {
    return match.form == 0 ? match.ranges : QList<std::pair<qsizetype, qsizetype>>();
}

} // namespace NameMatch
