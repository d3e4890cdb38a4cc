#include "translation/Translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>
#include <locale>
#include <memory>
#include <mutex>
#include <string>

namespace Translation {

namespace {

// A lookup holds the locale it reads, so that a choice made meanwhile on
// another thread never takes it away under it.
std::mutex choice_mutex;
std::shared_ptr<const std::locale> chosen_locale;
QString chosen_name;

std::shared_ptr<const std::locale> current_locale() {
    const std::lock_guard<std::mutex> guard(choice_mutex);
    return chosen_locale;
}

// The catalogue's entry for a text; null when it has none.
QString entry(const char* english) {
    if (!english || !*english) {
        return {};
    }
    const std::shared_ptr<const std::locale> locale = current_locale();
    if (!locale) {
        return {};
    }
    const std::string text = boost::locale::translate(english).str(*locale);
    return text == english ? QString() : QString::fromStdString(text);
}

// tr() asks the installed translators in turn and shows the text itself
// when none answers, so only a real entry is given back.
class CatalogueTranslator : public QTranslator {
public:
    CatalogueTranslator(const char* context, QObject* parent)
        : QTranslator(parent), context_(context) {}
    QString translate(const char* context, const char* source_text, const char*,
                      int) const override {
        if (!context_.isEmpty() && context_ != context) {
            return {};
        }
        return entry(source_text);
    }
    bool isEmpty() const override { return false; }

private:
    QByteArray context_; // empty: every context
};

QPointer<CatalogueTranslator> installed;

} // namespace

void init(const Catalogues& catalogues, const QString& locale_name) {
    boost::locale::generator generator;
    generator.add_messages_path(catalogues.folder.toStdString());
    generator.add_messages_domain(catalogues.domain.toStdString());
    // The generator tries "de_DE" and then "de" on its own; with neither
    // catalogue a lookup gives the English text back.
    auto locale =
        std::make_shared<const std::locale>(generator(locale_name.toStdString() + ".UTF-8"));
    const std::lock_guard<std::mutex> guard(choice_mutex);
    chosen_locale = std::move(locale);
    chosen_name = locale_name;
}

void init_from_system(const Catalogues& catalogues) {
    init(catalogues, QLocale::system().name());
}

QString locale_name() {
    const std::lock_guard<std::mutex> guard(choice_mutex);
    return chosen_name;
}

QString text(const char* english) {
    const QString found = entry(english);
    return found.isNull() ? QString::fromUtf8(english) : found;
}

QString text(const QString& english) {
    const std::string utf8 = english.toStdString();
    const QString found = entry(utf8.c_str());
    return found.isNull() ? english : found;
}

void install_translator(const char* context) {
    if (QCoreApplication::instance() && !installed) {
        auto* translator = new CatalogueTranslator(context, QCoreApplication::instance());
        QCoreApplication::installTranslator(translator);
        installed = translator;
    }
}

void reset() {
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    const std::lock_guard<std::mutex> guard(choice_mutex);
    chosen_locale.reset();
    chosen_name.clear();
}

} // namespace Translation
