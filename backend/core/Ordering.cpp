#include "core/Ordering.h"

#include <QHash>
#include <QLocale>
#include <QThread>
#include <memory>
#include <mutex>
#include <thread>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>
#include <vector>

namespace Ordering {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// Module state: the locale and its collator, made on first use.
std::mutex collator_mutex;
QString locale_name;
std::unique_ptr<UCollator, CollatorClose> collator;
// Keys already made for the current locale: every sorted document of a
// large catalogue asks for the same names again, and a key costs a folding
// and a collation pass. Forgotten when the locale changes, or all at once
// when they grow beyond any catalogue's size.
QHash<QString, QByteArray> known_keys;
quint64 keys_generation = 0; // counts the locale changes
constexpr qsizetype MAX_KNOWN_KEYS = 300000;

UCollator* current_collator() {
    if (!collator) {
        if (locale_name.isEmpty()) {
            locale_name = QLocale::system().name();
        }
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open(locale_name.toUtf8().constData(), &status));
        if (U_FAILURE(status)) {
            collator.reset();
            return nullptr;
        }
        // Letters and accents count; case does not (the texts are folded).
        ucol_setStrength(collator.get(), UCOL_SECONDARY);
    }
    return collator.get();
}

} // namespace

QByteArray fold_key(const QString& name) {
    const auto* source = reinterpret_cast<const UChar*>(name.utf16());
    const auto length = static_cast<int32_t>(name.size());
    // Full folding can grow a text (ß -> ss, ﬃ -> ffi): at most three units per unit.
    QString folded(name.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        return name.toUtf8();
    }
    folded.truncate(written);
    return folded.toUtf8();
}

namespace {

// The collator's key of a folded text (empty without a collator).
QByteArray collation_key(const UCollator* ordering, const QString& folded_text) {
    QByteArray key;
    if (!ordering) {
        return key;
    }
    const auto* text = reinterpret_cast<const UChar*>(folded_text.utf16());
    const auto length = static_cast<int32_t>(folded_text.size());
    key.resize(64);
    int32_t needed = ucol_getSortKey(ordering, text, length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed =
            ucol_getSortKey(ordering, text, length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    // The key ends with its only zero byte, so the folded text after it
    // breaks ties only between names the collator holds equal.
    key.truncate(needed);
    return key;
}

QByteArray computed_sort_key(const QString& name) {
    // The collator orders the folded text: what folds equal ("Straße",
    // "STRASSE") must stay equal for it too.
    const QByteArray folded = fold_key(name);
    const QString folded_text = QString::fromUtf8(folded);
    QByteArray key;
    {
        const std::lock_guard<std::mutex> guard(collator_mutex);
        key = collation_key(current_collator(), folded_text);
    }
    return key + folded;
}

// A collator of its own for a thread, like the current one.
std::unique_ptr<UCollator, CollatorClose> cloned_collator(const UCollator* ordering) {
    if (!ordering) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
    std::unique_ptr<UCollator, CollatorClose> clone(ucol_clone(ordering, &status));
#else
    std::unique_ptr<UCollator, CollatorClose> clone(
        ucol_safeClone(ordering, nullptr, nullptr, &status));
#endif
    return U_SUCCESS(status) ? std::move(clone) : nullptr;
}

} // namespace

QByteArray sort_key(const QString& name) {
    quint64 generation = 0;
    {
        const std::lock_guard<std::mutex> guard(collator_mutex);
        const auto known = known_keys.constFind(name);
        if (known != known_keys.cend()) {
            return *known;
        }
        generation = keys_generation;
    }
    QByteArray key = computed_sort_key(name);
    const std::lock_guard<std::mutex> guard(collator_mutex);
    if (generation == keys_generation) { // not made with a collator since replaced
        if (known_keys.size() >= MAX_KNOWN_KEYS) {
            known_keys.clear();
        }
        known_keys.insert(name, key);
    }
    return key;
}

std::vector<QByteArray> sort_keys(const std::vector<QString>& names) {
    std::vector<QByteArray> keys(names.size());
    std::vector<size_t> missing;
    quint64 generation = 0;
    std::vector<std::unique_ptr<UCollator, CollatorClose>> collators;
    constexpr size_t PER_THREAD = 2048; // fewer are not worth a thread
    {
        const std::lock_guard<std::mutex> guard(collator_mutex);
        for (size_t i = 0; i < names.size(); ++i) {
            const auto known = known_keys.constFind(names[i]);
            if (known != known_keys.cend()) {
                keys[i] = *known;
            } else {
                missing.push_back(i);
            }
        }
        generation = keys_generation;
        const size_t threads = std::min<size_t>(std::max(1, QThread::idealThreadCount()),
                                                std::max<size_t>(1, missing.size() / PER_THREAD));
        const UCollator* ordering = current_collator();
        for (size_t t = 0; t < threads; ++t) {
            collators.push_back(cloned_collator(ordering));
        }
    }
    if (missing.empty()) {
        return keys;
    }
    // Each thread with a collator of its own, over its share of the names.
    const auto compute = [&](size_t thread) {
        const UCollator* ordering = collators[thread].get();
        for (size_t m = thread; m < missing.size(); m += collators.size()) {
            const QString& name = names[missing[m]];
            const QByteArray folded = fold_key(name);
            keys[missing[m]] = collation_key(ordering, QString::fromUtf8(folded)) + folded;
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < collators.size(); ++t) {
        helpers.emplace_back(compute, t);
    }
    compute(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    const std::lock_guard<std::mutex> guard(collator_mutex);
    if (generation == keys_generation) { // not made with a collator since replaced
        if (known_keys.size() + static_cast<qsizetype>(missing.size()) > MAX_KNOWN_KEYS) {
            known_keys.clear();
        }
        for (const size_t i : missing) {
            known_keys.insert(names[i], keys[i]);
        }
    }
    return keys;
}

void set_locale(const QString& name) {
    const std::lock_guard<std::mutex> guard(collator_mutex);
    locale_name = name;
    collator.reset();
    known_keys.clear();
    ++keys_generation;
}

QString locale() {
    const std::lock_guard<std::mutex> guard(collator_mutex);
    return locale_name.isEmpty() ? QLocale::system().name() : locale_name;
}

} // namespace Ordering
