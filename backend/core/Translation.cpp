/*
 * Translates English texts through Boost.Locale message catalogues. One process-wide locale,
 * guarded by a mutex, serves the lookups; init() sets it, and the first lookup without one loads
 * the system's.
 */
#include "core/Translation.h"

#include "core/Paths.h"

#include <QLocale>
#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>
#include <locale>
#include <memory>
#include <mutex>

namespace Translation {

namespace {
std::mutex init_mutex;
std::unique_ptr<std::locale> current_locale;
QString current_name;

const std::locale& locale_for_lookup() {
    {
        const std::lock_guard<std::mutex> guard(init_mutex);
        if (current_locale) {
            return *current_locale;
        }
    }
    // init() locks the same mutex, so the block above must have released it by now.
    init_from_system();
    return *current_locale;
}
} // namespace

void init(const QString& locale_name) {
    boost::locale::generator generator;
    generator.add_messages_path(Paths::locales().toStdString());
    generator.add_messages_domain("messages");
    // The generator tries "de_DE" and then "de" on its own, and gives the
    // English text back when neither catalogue exists.
    auto locale = std::make_unique<std::locale>(generator(locale_name.toStdString() + ".UTF-8"));
    // Locked only for the swap, so loading the catalogues does not hold up other threads.
    const std::lock_guard<std::mutex> guard(init_mutex);
    current_locale = std::move(locale);
    current_name = locale_name;
}

void init_from_system() {
    init(QLocale::system().name());
}

// Does not trigger loading: the name is empty until init() or a first lookup has run, and again
// after reset().
QString locale_name() {
    const std::lock_guard<std::mutex> guard(init_mutex);
    return current_name;
}

QString text(const char* english) {
    return QString::fromStdString(boost::locale::translate(english).str(locale_for_lookup()));
}

QString text(const QString& english) {
    const std::string utf8 = english.toStdString();
    return QString::fromStdString(boost::locale::translate(utf8.c_str()).str(locale_for_lookup()));
}

void reset() {
    const std::lock_guard<std::mutex> guard(init_mutex);
    current_locale.reset();
    current_name.clear();
}

} // namespace Translation
