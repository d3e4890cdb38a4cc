// The front end in the user's language: the catalogue chosen by locale, every
// text the front end looks up present in the German catalogue, and the menu
// built under German showing no English text.

#include "FakeBackEnd.h"
#include "MenuActions.h"
#include "TestSupport.h"
#include "ViewModelSupport.h"
#include "app/OmbrixCommandLine.h"
#include "app/Translations.h"
#include "model/OmbrixViewModel.h"
#include "translation/Translation.h"
#include "views/MenuBarExtra.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace TestSupport;

namespace {

// Used for catalogue entries and for C++ literals alike, so that a text read from either source
// compares equal. Only the escaped quote, newline and backslash are turned back; any other escape
// stays as written.
QString unescape(QString text) {
    return text.replace("\\\"", "\"").replace("\\n", "\n").replace("\\\\", "\\");
}

// msgid → msgstr of a catalogue source (single-line entries, as ours are).
QMap<QString, QString> entries(const QString& po_path) {
    QMap<QString, QString> result;
    const QString text = QString::fromUtf8(read_file(po_path));
    // MultilineOption lets ^ and $ match at each line's ends, so msgid must start a line and
    // msgstr must follow on the next. The inner group takes a backslash together with the
    // character after it, so an escaped quote does not end the text.
    static const QRegularExpression pattern(
        QStringLiteral("^msgid \"((?:[^\"\\\\]|\\\\.)*)\"\\nmsgstr \"((?:[^\"\\\\]|\\\\.)*)\"$"),
        QRegularExpression::MultilineOption);
    for (const auto& match : pattern.globalMatch(text)) {
        // The catalogue's header is the entry with an empty msgid; it is no text to translate.
        if (!match.captured(1).isEmpty()) {
            // Should a msgid occur twice, the later entry replaces the earlier one.
            result.insert(unescape(match.captured(1)), unescape(match.captured(2)));
        }
    }
    return result;
}

// Reads the .po source rather than the compiled catalogue, so the result doesn't depend on which
// language is installed. The file is parsed again on each call.
QMap<QString, QString> german() {
    return entries(QStringLiteral(OMBRIX_SOURCE_DIR "/frontend/locales/de.po"));
}

// Every literal text the front end looks up (tr, QT_TR_NOOP for a text
// looked up later, Translation::text), adjacent literals joined.
QStringList looked_up_texts() {
    QStringList texts;
    // The word boundary keeps names that merely end in tr from matching. One or more literals must
    // be followed by a comma or the closing bracket, so a call whose argument is a variable or a
    // longer expression is not collected.
    static const QRegularExpression call(
        QStringLiteral("(?:\\btr|\\bQT_TR_NOOP|Translation::text)\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*"
                       "\"\\s*)+)[,)]"));
    static const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    // Only the front end's own folder is searched, so the texts these tests look up, such as "A
    // text no catalogue has", are not demanded of the catalogue.
    QDirIterator it(QStringLiteral(OMBRIX_SOURCE_DIR "/frontend"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = QString::fromUtf8(read_file(it.next()));
        for (const auto& match : call.globalMatch(source)) {
            QString text;
            // The compiler joins adjacent literals, so the lookup key is the joined text: tr("All
            // " "apps") must be found as "All apps".
            for (const auto& part : piece.globalMatch(match.captured(1))) {
                text += part.captured(1);
            }
            texts.append(unescape(text));
        }
    }
    return texts;
}

// Every text a widget of the window shows or speaks (labels, buttons, tool
// tips, place holders, accessible names), and the entries of its menus.
QStringList shown_texts(QWidget* root) {
    QStringList texts;
    // findChildren() searches all levels but leaves out the root itself, hence the prepend. Hidden
    // widgets are included, so panes that aren't in front are checked as well. Menu entries are
    // actions, not widgets; menu_texts() collects those.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        texts << widget->toolTip() << widget->accessibleName();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            texts << field->placeholderText();
        }
    }
    // Widgets without a tool tip or an accessible name add empty strings, which would only be
    // noise.
    texts.removeAll(QString());
    return texts;
}

// Lists the menu depth first: an entry's text, then its shortcut, then the entries of its submenu.
// Tests that compare whole lists rely on this order.
QStringList menu_texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // NativeText gives the shortcut as the user sees it, with the modifier's name
            // translated, such as Strg+Q.
            texts << action->text() << action->shortcut().toString(QKeySequence::NativeText);
            if (action->menu()) {
                texts << menu_texts(action->menu());
            }
        }
    }
    // Entries without a shortcut added an empty string, so after this they take up one place in
    // the list instead of two.
    texts.removeAll(QString());
    return texts;
}

// The English texts among those shown: the ones the German catalogue gives
// another form for.
QStringList english_among(const QStringList& shown) {
    const auto catalogue = german();
    QStringList english;
    for (const QString& text : shown) {
        const auto it = catalogue.constFind(text);
        // A text that is the same in both languages is not counted as English. Only whole texts
        // are compared, so one put together at run time, such as a name with a shortcut behind it,
        // matches no msgid and has to be checked by itself.
        if (it != catalogue.constEnd() && it.value() != text) {
            english << text;
        }
    }
    return english;
}

} // namespace

// Installs a locale, builds the front end's parts under it and compares their texts with the
// expected German. Other tests read the catalogue sources directly, to check that they are
// complete and consistently worded. The installed language is shared by the whole process, so a
// test installs its locale before building any widget, and cleanup() takes it away again.
class TestFrontendTranslation : public QObject {
    Q_OBJECT
private:
    QTemporaryDir settings_dir_;

private slots:
    void initTestCase() {
        // setPath() doesn't affect QSettings objects that already exist, so it is called once,
        // before the first test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    // Runs after each test and each data row, even a failed one, so no language is carried into
    // the next.
    void cleanup() { Translation::reset(); }
    void lookup_by_locale_data();
    void lookup_by_locale();
    void catalogue_is_compiled_into_the_bundle_layout();
    void every_looked_up_text_has_a_german_entry();
    void menu_in_german();
    void empty_panes_and_notifications_in_german();
    void command_line_help_in_german();
    void catalogue_wording_data();
    void catalogue_wording();
};

void TestFrontendTranslation::lookup_by_locale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("quit");
    QTest::addColumn<QString>("myApps");

    QTest::newRow("language and territory") << "de_DE"
                                            << "Beenden"
                                            << "Meine Apps";
    // There is no expectation of a Swiss catalogue: the territory is dropped and the one for "de"
    // answers.
    QTest::newRow("other territory falls back to language") << "de_CH"
                                                            << "Beenden"
                                                            << "Meine Apps";
    QTest::newRow("language alone") << "de"
                                    << "Beenden"
                                    << "Meine Apps";
    // Without a catalogue the lookup returns the key, and the keys are the English texts.
    QTest::newRow("missing catalogue") << "xx_YY"
                                       << "Quit"
                                       << "My Apps";
    QTest::newRow("English") << "en_US"
                             << "Quit"
                             << "My Apps";
    QTest::newRow("C locale") << "C"
                              << "Quit"
                              << "My Apps";
}

void TestFrontendTranslation::lookup_by_locale() {
    QFETCH(QString, locale);
    QFETCH(QString, quit);
    QFETCH(QString, myApps);
    Translations::install(locale);
    // The name reported is the one asked for, not that of the catalogue found: de_CH stays de_CH
    // although "de" supplies the texts.
    QCOMPARE(Translation::locale_name(), locale);
    // tr() of any context goes through the catalogue.
    QCOMPARE(QObject::tr("Quit"), quit);
    // The context differs from the lookup above, yet the same catalogue must answer.
    QCOMPARE(QCoreApplication::translate("SelectorColumn", "My Apps"), myApps);
    QCOMPARE(Translation::text("My Apps"), myApps);
    QCOMPARE(QObject::tr("A text no catalogue has"), QString("A text no catalogue has"));
    QCOMPARE(Translation::text("A text no catalogue has"), QString("A text no catalogue has"));
    // Qt's own name of the modifier key in a shortcut.
    QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText),
             locale.startsWith("de") ? QString("Strg+Q") : QString("Ctrl+Q"));

    // Taken away, tr() shows the English texts again.
    Translation::reset();
    QCOMPARE(QObject::tr("Quit"), QString("Quit"));
}

void TestFrontendTranslation::catalogue_is_compiled_into_the_bundle_layout() {
    QVERIFY2(Translations::folder().endsWith("/Ombrix.app/Contents/Resources/locales"),
             qPrintable(Translations::folder()));
    // This is gettext's usual layout: language, LC_MESSAGES, then the domain's .mo file.
    QVERIFY(QFileInfo(Translations::folder() + "/de/LC_MESSAGES/ombrix.mo").isFile());
}

void TestFrontendTranslation::every_looked_up_text_has_a_german_entry() {
    const auto catalogue = german();
    const QStringList texts = looked_up_texts();
    // The scan finds texts of each kind of lookup.
    for (const char* sample : {"Quit", "My Apps", "No apps match", "usage:"}) {
        QVERIFY2(texts.contains(sample), sample);
    }
    QStringList missing;
    for (const QString& text : texts) {
        // An entry with an empty msgstr counts as missing, since gettext treats it as
        // untranslated.
        if (!catalogue.contains(text) || catalogue.value(text).isEmpty()) {
            missing.append(text);
        }
    }
    // A text looked up in several places is reported once.
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable("no German text for: " + missing.join(" | ")));
}

void TestFrontendTranslation::menu_in_german() {
    Translations::install("de_DE");
    FakeBackEnd fake(FakeBackEnd::answering(FakeBackEnd::catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), quiet_options());
    MenuWindow window(&vm);
    window.show();
    OmbrixView* view = window.view();

    QCOMPARE(view->selectorButton(MenuPane::MyApps)->text(), QString("Meine Apps"));
    QCOMPARE(view->selectorButton(MenuPane::Recent)->text(), QString("Zuletzt"));
    QCOMPARE(view->selectorButton(MenuPane::AllApps)->text(), QString("Alle Apps"));
    QCOMPARE(view->selectorButton(MenuPane::MyApps)->toolTip(), QString("Meine Apps (Strg+1)"));
    QCOMPARE(view->searchButton()->toolTip(), QString("Suchen (Strg+F)"));
    QCOMPARE(view->organizeButton()->text(), QString("Organisieren"));
    QCOMPARE(view->filterField()->placeholderText(), QString("Apps filtern"));
    QCOMPARE(view->noMatchLabel()->text(), QString("Keine passenden Apps"));

    QMenu* control = view->controlMenu();
    emit control->aboutToShow();
    QCOMPARE(menu_texts(control), QStringList({"Einstellungen …", "Strg+,", "Über Ombrix …",
                                               "Ombrix-Update installieren", "Beenden", "Strg+Q"}));
    const TreeItem gamma = vm.allAppsMenuData()[2];
    std::unique_ptr<QMenu> app_menu(view->appContextMenu(gamma));
    QCOMPARE(menu_texts(app_menu.get()).mid(0, 4),
             QStringList({"Öffnen", "Informationen", "App anheften", "App-Kategorien"}));
    QVERIFY(find_action(app_menu.get(), "Zu neuer Kategorie hinzufügen …"));
    QVERIFY(find_action(app_menu.get(), "Organizer …"));
    std::unique_ptr<QMenu> pinned(view->appContextMenu(vm.allAppsMenuData()[0]));
    QVERIFY(find_action(pinned.get(), "App lösen"));
    std::unique_ptr<QMenu> category(view->appCategoryContextMenu(vm.myAppsTreeData()[1]));

    // Nothing of the window or its menus is left in English.
    QStringList shown = shown_texts(&window);
    shown << menu_texts(control) << menu_texts(app_menu.get()) << menu_texts(pinned.get())
          << menu_texts(category.get());
    QVERIFY2(english_among(shown).isEmpty(),
             qPrintable("shown in English: " + english_among(shown).join(" | ")));
    // ... and the check sees English where it is shown.
    Translation::reset();
    MenuWindow english_window(&vm);
    QVERIFY(english_among(shown_texts(&english_window)).contains("Organize"));
}

void TestFrontendTranslation::empty_panes_and_notifications_in_german() {
    Translations::install("de");
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    bodies.insert("get-myapps-menu-data",
                  R"({"appcats": [], "pinnedapps": [], "appcatapps": {}, "renamedAppcats": []})");
    bodies.insert("get-recentapps-menu-data", "[]");
    FakeBackEnd fake(FakeBackEnd::answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), quiet_options());
    MenuWindow window(&vm);
    window.show();
    QVERIFY(window.view()->showsEmptyState(MenuPane::MyApps));
    QVERIFY(window.view()->showsEmptyState(MenuPane::Recent));
    const QStringList shown = shown_texts(&window);
    for (const char* text :
         {"Zuletzt benutzte Apps", "Meine Apps",
          "Klicken Sie links auf „Alle Apps“, um die Apps auf Ihrem Mac anzusehen."}) {
        QVERIFY2(shown.contains(text), text);
    }
    QVERIFY2(english_among(shown).isEmpty(), qPrintable(english_among(shown).join(" | ")));

    // The note shown where the desktop has no notifications.
    MenuBarExtra extra(&vm, &window);
    extra.showNotReady();
    auto* note = qobject_cast<QLabel*>(extra.note());
    QVERIFY(note); // offscreen there is no notification service
    QVERIFY2(note->text().contains("Ombrix wird vorbereitet …"), qPrintable(note->text()));
    QVERIFY2(note->text().contains("sobald Ombrix eingerichtet ist"), qPrintable(note->text()));
}

void TestFrontendTranslation::command_line_help_in_german() {
    Translations::install("de_DE");
    const QString help = OmbrixCommandLine::help("Ombrix");
    // Only the wording is looked for here, so the help's layout can change without touching this
    // test.
    for (const char* text : {"Ombrix für Mac: der anpassbare App-Starter für macOS", "Aufruf:",
                             "[Optionen]", "das Menü öffnen, auch wenn Ombrix schon läuft"}) {
        QVERIFY2(help.contains(text), qPrintable(help));
    }
    QCOMPARE(OmbrixCommandLine::version_line("1.0"), QString("Ombrix für Mac Version 1.0"));
}

// Both catalogues (the menu's and the back end's): German addresses the user
// as "Sie" and quotes with „…“ everywhere, and the English texts name Ombrix
// as a name ("open Ombrix"), not as a thing ("open the Ombrix").
void TestFrontendTranslation::catalogue_wording_data() {
    QTest::addColumn<QString>("po");
    QTest::newRow("menu") << QStringLiteral(OMBRIX_SOURCE_DIR "/frontend/locales/de.po");
    QTest::newRow("back end") << QStringLiteral(OMBRIX_SOURCE_DIR
                                                "/backend/resources/locales/de.po");
}

void TestFrontendTranslation::catalogue_wording() {
    QFETCH(QString, po);
    const auto catalogue = entries(po);
    // An unreadable file or a changed entry format would give an empty map, and the loop below
    // would then find no faults.
    QVERIFY(catalogue.size() > 20);
    // The familiar pronouns and the familiar imperative of the verbs our texts use.
    static const QRegularExpression familiar(
        QStringLiteral("\\b(du|dich|dir|dein|deine|deinen|deinem|deiner|deines|euch|euer|eure|"
                       "klicke|wähle|starte|öffne|nutze|prüfe|versuche|lade|tippe|ziehe)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    // The lookahead allows the article when a capitalised word follows. "the Ombrix Organizer"
    // passes, while "the Ombrix menu" and "open the Ombrix" are faults.
    static const QRegularExpression article(QStringLiteral("\\bthe [Oo]mbrix\\b(?! [A-Z])"));
    // Faults are collected over the whole catalogue, so one run reports them all.
    QStringList faults;
    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
        if (article.match(it.key()).hasMatch()) {
            faults << "English: " + it.key();
        }
        const QString german = it.value();
        if (familiar.match(german).hasMatch()) {
            faults << "familiar: " + german;
        }
        // Outside the markup: „ opens, “ closes, nothing else quotes.
        int open = 0;
        bool wrong = false;
        // Attributes in tags use straight quotes, which would otherwise be reported as wrong.
        const QString text = QString(german).remove(markup);
        for (const QChar c : text) {
            if (c == QChar(0x201E)) {
                ++open;
            } else if (c == QChar(0x201C)) {
                // Closing with nothing open is wrong at once, even if a later opening mark evens
                // out the number. For „Alle Apps“ the count goes to 1 and back to 0, which is
                // right.
                wrong = wrong || open == 0;
                open = std::max(0, open - 1);
            } else if (QStringLiteral("\"'\u201D\u00AB\u00BB").contains(c)) {
                wrong = true;
            }
        }
        // A count above zero at the end means that a quotation was never closed.
        if (wrong || open != 0) {
            faults << "quotes: " + german;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

// Unlike the shell's tests, these build widgets and therefore need the QApplication that this
// macro makes.
QTEST_MAIN(TestFrontendTranslation)
#include "tst_frontend_translation.moc"
