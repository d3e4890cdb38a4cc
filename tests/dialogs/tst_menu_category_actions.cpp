// A category's Rename and Delete asked from the menu (its context menu): the
// back end's side, with the organizer's rules and question.

#include "BackEndSupport.h"
#include "RecordingController.h"
#include "core/Application.h"
#include "core/PrefsFile.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/OrganizerDlg.h"
#include "programs/Catalogue.h"
#include "service/DialogHost.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace TestSupport;

namespace {
const QString MAIL = "Mail#com.apple.mail";
const QString SAFARI = "Safari#com.apple.Safari";
} // namespace

class TestMenuCategoryActions : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<RecordingController> controller_;
private slots:
    void init() {
        home_ = std::make_unique<BackEndHome>();
        capture_stdout([] { Application::init(); });
        Programs::reset();
        AppData data;
        for (const auto& [key, name] : {std::pair{SAFARI, "Safari"}, std::pair{MAIL, "Mail"}}) {
            AppEntry entry;
            entry.appkey = key;
            entry.name = name;
            entry.bundleid = key.section('#', 1);
            entry.path = "/Applications/" + QString(name) + ".app";
            data.appinfo.insert_or_assign(key, entry);
        }
        data.categories = {"Internet", "Work"};
        data.apps.insert_or_assign("Internet", QStringList{SAFARI, MAIL});
        data.apps.insert_or_assign("Work", QStringList{MAIL});
        Programs::set_app_data(std::move(data));
        QVERIFY(Programs::save_app_data());
        controller_ = std::make_unique<RecordingController>();
    }
    void cleanup() {
        controller_.reset();
        Programs::reset();
        home_.reset();
    }
    void category_rename_and_delete_from_the_menu();
};

// A category's Rename and Delete from the menu's context menu: the organizer
// with the category's name being edited; the question first, then the
// delete (at once when the setting says not to ask); for a category that is
// not there, nothing.
void TestMenuCategoryActions::category_rename_and_delete_from_the_menu() {
    QWidget front;
    DialogHost host(front);
    host.renameAppCategory(controller_.get(), controller_->userPrefSignals(), "Work");
    const QPointer<OrganizerDlg> organizer = host.organizer();
    QVERIFY(organizer && organizer->isVisible());
    QCOMPARE(organizer->getDlgMode(), OrganizerDlgMode::ORGANIZE_CATEGORIES);
    auto* list = organizer->findChild<QListWidget*>("cat-pane-appcats");
    QVERIFY(list);
    QCOMPARE(list->currentItem()->text(), QString("Work"));
    // Its name in the list's editor, ready to be typed over.
    const auto editor = [list] {
        QLineEdit* field = list->viewport()->findChild<QLineEdit*>();
        return field && field->isVisible() ? field->text() : QString();
    };
    QTRY_COMPARE(editor(), QString("Work"));
    organizer->close();

    host.deleteAppCategory("Nope");
    QVERIFY(!host.deleteConfirmation());
    host.deleteAppCategory("Work");
    QPointer<ConfirmDelete> confirm = host.deleteConfirmation();
    QVERIFY(confirm && confirm->isVisible());
    QTest::mouseClick(confirm->keepButton(), Qt::LeftButton);
    QTRY_VERIFY(!confirm);
    QVERIFY(Programs::app_category_exists("Work"));
    host.deleteAppCategory("Work");
    confirm = host.deleteConfirmation();
    QVERIFY(confirm);
    QTest::mouseClick(confirm->deleteButton(), Qt::LeftButton);
    QTRY_VERIFY(!Programs::app_category_exists("Work"));

    QVariantMap prefs = PrefsFile::read();
    prefs.insert("ConfirmDeleteAppCat", false);
    PrefsFile::write(prefs);
    host.deleteAppCategory("Internet");
    QVERIFY(!Programs::app_category_exists("Internet"));
    QTRY_VERIFY(!host.deleteConfirmation() || !host.deleteConfirmation()->isVisible());
    Programs::reset();
    QVERIFY(Programs::load_app_data()); // on the disk too
    QVERIFY(!Programs::app_category_exists("Internet"));
    QVERIFY(!Programs::app_category_exists("Work"));
}

QTEST_MAIN(TestMenuCategoryActions)
#include "tst_menu_category_actions.moc"
