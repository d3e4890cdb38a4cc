#pragma once

// What the organizer's tests share: a small catalogue, the organizer opened
// on it, and reading and driving its lists as a user does.

#include "BackEndSupport.h"
#include "RecordingController.h"
#include "dialogs/OrganizerDlg.h"
#include "programs/Catalogue.h"

#include <QString>
#include <QStringList>
#include <memory>

class QAbstractButton;
class QDialog;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace OrganizerFixture {

inline const QString CALC = "Calculator#com.example.calculator";
inline const QString CHESS = "Chess#com.example.chess";
inline const QString MAIL = "Mail#com.example.mail";
inline const QString SAFARI = "Safari#com.example.safari";
inline const QString TERMINAL = "Terminal#com.example.terminal";
inline const QString SECRET = "Secret+Tool#com.example.secret"; // hidden

inline constexpr auto CATEGORIES = OrganizerDlgMode::ORGANIZE_CATEGORIES;
inline constexpr auto APPS = OrganizerDlgMode::ORGANIZE_APPS;
inline constexpr auto SETTINGS = OrganizerDlgMode::SETTINGS;

// The object names' prefix of a list pane's widgets: "cat-pane" or "app-pane".
QString pane_prefix(OrganizerDlgMode pane);

AppEntry entry(const QString& key, const QString& name);

// A list's rows: their texts, their keys, the keys of the checked ones.
QStringList texts(const QListWidget* list);
QStringList keys(const QListWidget* list);
QStringList checked_keys(const QListWidget* list);
QListWidgetItem* row_of(const QListWidget* list, const QString& key);
QString current_key(const QListWidget* list);

// The category's members in the catalogue.
QStringList members(const QString& category);

// The in-place editor open in the list (an earlier one may linger, hidden,
// until it is deleted).
QLineEdit* open_editor(const QListWidget* list);
// Types a name into the in-place editor that is open in the list and
// presses Return, as a user ends an edit.
void type_into_editor(QListWidget* list, const QString& text);
// The text of the in-place editor open in the list; empty when none is.
QString edited_text(const QListWidget* list);

// A click on a check box's indicator (a wide box takes clicks on its
// indicator and text only).
void click_box(QAbstractButton* box);
void click_ok(QDialog* box);
// The confirmation or message of the organizer that waits for the user, if any.
QDialog* waiting_question(const QWidget& organizer);

// A fresh home with six apps (one hidden), the categories Internet (Safari,
// Mail), Games (Chess) and Work (empty), Safari pinned, Mail and Chess
// recent; and a controller that records what the organizer tells it.
class OrganizerTest {
protected:
    void setUpCatalogue();
    void tearDownCatalogue();
    std::unique_ptr<OrganizerDlg> open(OrganizerDlgMode mode, const QString& key);

    std::unique_ptr<TestSupport::BackEndHome> home_;
    std::unique_ptr<TestSupport::RecordingController> controller_;
};

} // namespace OrganizerFixture
