/*
 * Tests the translation lookup from three sides: the texts a locale leads to, the place of the
 * compiled German catalogue in the bundle, and how far the German source covers the texts the back
 * end asks for. The coverage test compares two scans: msgids reads the keys of de.po,
 * looked_up_texts collects the literals from the C++ sources, and what the second finds and the
 * first lacks is reported.
 */
#include "TestSupport.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "translation/Translation.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace TestSupport;

namespace {

// The msgids of a catalogue source, with the escapes that the program's
// texts use undone.
QSet<QString> msgids(const QString& po_path) {
    QSet<QString> ids;
    const QString text = QString::fromUtf8(read_file(po_path));
    // MultilineOption lets ^ and $ match at line ends, so one msgid line gives one match. The
    // group takes a plain character or a backslash with the character after it, so an escaped
    // quote does not end the text.
    static const QRegularExpression pattern(QStringLiteral("^msgid \"((?:[^\"\\\\]|\\\\.)*)\"$"),
                                            QRegularExpression::MultilineOption);
    for (const auto& match : pattern.globalMatch(text)) {
        QString id = match.captured(1);
        id.replace("\\\"", "\"").replace("\\n", "\n").replace("\\\\", "\\");
        // The header entry of a po file has an empty msgid, which is no text to translate.
        if (!id.isEmpty()) {
            ids.insert(id);
        }
    }
    return ids;
}

// Every literal text the back end looks up, adjacent literals joined.
QStringList looked_up_texts() {
    QStringList texts;
    // The closing parenthesis must follow the last literal, so a call that passes a variable or a
    // QStringLiteral does not match. The capture is the whole run of literals, quotes included:
    // from "New " "App" the piece pattern takes two parts, which join to New App.
    static const QRegularExpression call(
        QStringLiteral("Translation::text\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\)"));
    static const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QDirIterator it(QStringLiteral(OMBRIX_SOURCE_DIR "/backend"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = QString::fromUtf8(read_file(it.next()));
        for (const auto& match : call.globalMatch(source)) {
            QString text;
            for (const auto& part : piece.globalMatch(match.captured(1))) {
                text += part.captured(1);
            }
            // The same replacements as in msgids, so that both sides compare in one form.
            text.replace("\\\"", "\"").replace("\\n", "\n").replace("\\\\", "\\");
            texts.append(text);
        }
    }
    return texts;
}

} // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row too, so a row does not start with the locale of the
    // one before.
    void cleanup() { Translation::reset(); }
    void lookup_by_locale_data();
    void lookup_by_locale();
    void catalogue_is_compiled_into_the_bundle_layout();
    void every_looked_up_text_has_a_german_translation();
};

void TestTranslation::lookup_by_locale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");

    QTest::newRow("language and territory") << "de_DE"
                                            << "Ombrix für Mac"
                                            << "Neue App-Kategorie";
    QTest::newRow("other territory falls back to language") << "de_AT"
                                                            << "Ombrix für Mac"
                                                            << "Neue App-Kategorie";
    QTest::newRow("language alone") << "de"
                                    << "Ombrix für Mac"
                                    << "Neue App-Kategorie";
    // Without a catalogue the msgid itself is expected back, which is the English text.
    QTest::newRow("missing catalogue") << "xx_YY"
                                       << "Ombrix for Mac"
                                       << "New App Category";
    QTest::newRow("English") << "en_US"
                             << "Ombrix for Mac"
                             << "New App Category";
    QTest::newRow("C locale") << "C"
                              << "Ombrix for Mac"
                              << "New App Category";
}

void TestTranslation::lookup_by_locale() {
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, category);
    Translation::init(Paths::catalogues(), locale);
    QCOMPARE(Translation::text("Ombrix for Mac"), name);
    QCOMPARE(Application::get_app_name(), name);
    QCOMPARE(Translation::text(QStringLiteral("New App Category")), category);
    // An unknown text comes back unchanged, whatever the locale.
    QCOMPARE(Translation::text("A text no catalogue has"), QString("A text no catalogue has"));
}

void TestTranslation::catalogue_is_compiled_into_the_bundle_layout() {
    QVERIFY(Paths::locales().endsWith(
        "/Ombrix.app/Contents/Resources/Ombrix4Mac.app/Contents/Resources/locales"));
    QVERIFY(QFileInfo(Paths::locales("de/LC_MESSAGES/messages.mo")).isFile());
}

void TestTranslation::every_looked_up_text_has_a_german_translation() {
    const QSet<QString> german = msgids(OMBRIX_SOURCE_DIR "/backend/resources/locales/de.po");
    QStringList missing;
    const QStringList texts = looked_up_texts();
    // Guards against a scan that finds nothing: missing would then stay empty for the back end's
    // texts, and they would pass unchecked.
    QVERIFY(texts.contains("Ombrix for Mac"));
    for (const QString& text : texts) {
        if (!german.contains(text)) {
            missing.append(text);
        }
    }
    // The default category names are looked up by their keys in ombrix.json.
    const auto defaults =
        QJsonDocument::fromJson(read_file(Paths::defaults("ombrix.json"))).object();
    for (const auto& key : defaults.value("categories").toArray()) {
        if (!german.contains(key.toString())) {
            missing.append(key.toString());
        }
    }
    // Checked once at the end, so that a failure lists the missing texts together.
    QVERIFY2(missing.isEmpty(), qPrintable("no German text for: " + missing.join(" | ")));
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
