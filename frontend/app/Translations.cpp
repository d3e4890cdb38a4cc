#include "app/Translations.h"

#include "app/BundleInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>
#include <memory>
#include <mutex>

namespace Translations {

namespace {

std::mutex choice_mutex;
std::shared_ptr<const std::locale> chosen_locale;
QString chosen_name;

std::shared_ptr<const std::locale> make_catalogue_locale(const QString& locale_name) {
    boost::locale::generator generator;
    generator.add_messages_path(folder().toStdString());
    generator.add_messages_domain("ombrix");
    // The generator tries "de_DE" and then "de" on its own; with neither
    // catalogue a lookup gives the English text back.
    return std::make_shared<const std::locale>(generator(locale_name.toStdString() + ".UTF-8"));
}

void choose(const QString& locale_name) {
    auto locale = make_catalogue_locale(locale_name);
    const std::lock_guard<std::mutex> guard(choice_mutex);
    chosen_locale = std::move(locale);
    chosen_name = locale_name;
}

std::shared_ptr<const std::locale> current_locale() {
    {
        const std::lock_guard<std::mutex> guard(choice_mutex);
        if (chosen_locale) {
            return chosen_locale;
        }
    }
    choose(QLocale::system().name());
    const std::lock_guard<std::mutex> guard(choice_mutex);
    return chosen_locale;
}

// The catalogue's entry for a text; null when it has none.
QString entry(const char* english) {
    if (!english || !*english) {
        return {};
    }
    const std::string text = boost::locale::translate(english).str(*current_locale());
    return text == english ? QString() : QString::fromStdString(text);
}

// tr() asks the installed translators in turn and shows the text itself
// when none answers, so only a real entry is given back.
class CatalogueTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char*, const char* source_text, const char*, int) const override {
        return entry(source_text);
    }
    bool isEmpty() const override { return false; }
};

QPointer<CatalogueTranslator> installed;

} // namespace

QString folder() {
    const QString resources = BundleInfo::resources_path();
    const QString locales = resources + QStringLiteral("/locales");
    if (!resources.isEmpty() && QFileInfo(locales).isDir()) {
        return locales;
    }
    return QStringLiteral(OMBRIX_BUILD_LOCALES_DIR);
}

void install(const QString& locale_name) {
    choose(locale_name.isEmpty() ? QLocale::system().name() : locale_name);
    if (QCoreApplication::instance() && !installed) {
        auto* translator = new CatalogueTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(translator);
        installed = translator;
    }
}

QString localeName() {
    const std::lock_guard<std::mutex> guard(choice_mutex);
    return chosen_name;
}

QString text(const char* english) {
    const QString found = entry(english);
    return found.isNull() ? QString::fromUtf8(english) : found;
}

void remove() {
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    const std::lock_guard<std::mutex> guard(choice_mutex);
    chosen_locale.reset();
    chosen_name.clear();
}

} // namespace Translations
