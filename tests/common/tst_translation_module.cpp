// The translation module against catalogues of its own: the choice by locale,
// the folder and the domain a program names, lookups from many threads, and
// the bridge behind tr().

#include "translation/Translation.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const Translation::Catalogues fixture{QStringLiteral(FIXTURE_LOCALES), QStringLiteral("fixture")};

} // namespace

class TestTranslationModule : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Translation::reset(); }
    void lookup_by_locale_data();
    void lookup_by_locale();
    void folder_and_domain_name_the_catalogue_data();
    void folder_and_domain_name_the_catalogue();
    void english_before_a_choice();
    void lookups_while_another_thread_chooses();
    void tr_goes_through_the_catalogue();
};

void TestTranslationModule::lookup_by_locale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("open");

    QTest::newRow("language and territory") << "de_DE"
                                            << "Januar"
                                            << "„%1“ öffnen";
    // A territory's catalogue stands in for the language's, whole: what it
    // lacks shows in English.
    QTest::newRow("the territory's own catalogue first") << "de_AT"
                                                         << "Jänner"
                                                         << "Open %1";
    QTest::newRow("other territory falls back to language") << "de_CH"
                                                            << "Januar"
                                                            << "„%1“ öffnen";
    QTest::newRow("language alone") << "de"
                                    << "Januar"
                                    << "„%1“ öffnen";
    QTest::newRow("missing catalogue") << "xx_YY"
                                       << "January"
                                       << "Open %1";
    QTest::newRow("English") << "en_US"
                             << "January"
                             << "Open %1";
    QTest::newRow("C locale") << "C"
                              << "January"
                              << "Open %1";
}

void TestTranslationModule::lookup_by_locale() {
    QFETCH(QString, locale);
    QFETCH(QString, month);
    QFETCH(QString, open);
    Translation::init(fixture, locale);
    QCOMPARE(Translation::locale_name(), locale);
    QCOMPARE(Translation::text("January"), month);
    QCOMPARE(Translation::text(QStringLiteral("January")), month);
    // Looked up with the placeholder unfilled, filled afterwards.
    QCOMPARE(Translation::text("Open %1").arg("Mail"), QString(open).arg("Mail"));
    QCOMPARE(Translation::text("A text no catalogue has"), QString("A text no catalogue has"));
    QCOMPARE(Translation::text(QStringLiteral("Ä text no catalogue has")),
             QString("Ä text no catalogue has"));
    // The empty text names the catalogue's header in gettext, not a text.
    QCOMPARE(Translation::text(""), QString(""));
    QCOMPARE(Translation::text(QString()), QString());
}

void TestTranslationModule::folder_and_domain_name_the_catalogue_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("month");
    const QString locales = QStringLiteral(FIXTURE_LOCALES);
    QTest::newRow("the domain's catalogue") << locales << "fixture"
                                            << "Januar";
    QTest::newRow("another domain beside it") << locales << "other"
                                              << "Januar (other)";
    QTest::newRow("a domain without catalogues") << locales << "missing"
                                                 << "January";
    QTest::newRow("a folder without catalogues") << locales + "/de"
                                                 << "fixture"
                                                 << "January";
    QTest::newRow("a folder that is not there") << locales + "-missing"
                                                << "fixture"
                                                << "January";
}

void TestTranslationModule::folder_and_domain_name_the_catalogue() {
    QFETCH(QString, folder);
    QFETCH(QString, domain);
    QFETCH(QString, month);
    Translation::init({folder, domain}, "de_DE");
    QCOMPARE(Translation::text("January"), month);
}

void TestTranslationModule::english_before_a_choice() {
    QVERIFY(Translation::locale_name().isEmpty());
    QCOMPARE(Translation::text("January"), QString("January"));
    Translation::init(fixture, "de");
    QCOMPARE(Translation::text("January"), QString("Januar"));
    // Forgotten, the English texts show again.
    Translation::reset();
    QVERIFY(Translation::locale_name().isEmpty());
    QCOMPARE(Translation::text("January"), QString("January"));
}

// Texts are looked up on worker threads while a choice may be made again: a
// lookup keeps the catalogue it reads.
void TestTranslationModule::lookups_while_another_thread_chooses() {
    Translation::init(fixture, "de_DE");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString month = Translation::text("January");
                if (month != QStringLiteral("Januar") && month != QStringLiteral("Jänner")) {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        Translation::init(fixture, i % 2 ? QStringLiteral("de_AT") : QStringLiteral("de_DE"));
    }
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    QCOMPARE(wrong.load(), 0);
}

void TestTranslationModule::tr_goes_through_the_catalogue() {
    QCOMPARE(QObject::tr("January"), QString("January"));
    Translation::init(fixture, "de_DE");
    Translation::install_translator();
    Translation::install_translator(); // once is enough; a second does nothing more
    // tr() of any context, and Qt's own texts.
    QCOMPARE(QObject::tr("January"), QString("Januar"));
    QCOMPARE(QCoreApplication::translate("AnyContext", "January"), QString("Januar"));
    QCOMPARE(QObject::tr("A text no catalogue has"), QString("A text no catalogue has"));
    QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText),
             QString("Strg+Q"));
    // A choice made later shows through the same bridge.
    Translation::init(fixture, "de_AT");
    QCOMPARE(QObject::tr("January"), QString("Jänner"));
    Translation::init(fixture, "en_US");
    QCOMPARE(QObject::tr("January"), QString("January"));

    // Taken away, tr() shows the English texts again, and a new choice does
    // not put it back.
    Translation::reset();
    QCOMPARE(QObject::tr("January"), QString("January"));
    Translation::init(fixture, "de_DE");
    QCOMPARE(QObject::tr("January"), QString("January"));
    QCOMPARE(Translation::text("January"), QString("Januar"));

    // Bound to a context (the back end takes only Qt's key names): the
    // texts of every other context stay English.
    Translation::install_translator("QShortcut");
    QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText),
             QString("Strg+Q"));
    QCOMPARE(QObject::tr("January"), QString("January"));
    QCOMPARE(QCoreApplication::translate("QShortcut", "January"), QString("Januar"));
    Translation::reset();
}

QTEST_GUILESS_MAIN(TestTranslationModule)
#include "tst_translation_module.moc"
