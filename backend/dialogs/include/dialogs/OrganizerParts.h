#pragma once

#include <QString>
#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the organizer's two list panes are built from, and the rows their
// lists hold: each row carries its app key or category name (KEY_ROLE)
// besides the text shown, so that an edit of the text is told from the name
// it renames.
namespace OrganizerParts {

inline constexpr int KEY_ROLE = Qt::UserRole;

// The buttons of the strip under a category list, by their ids.
enum CategoryAction { ADD = 0, REMOVE = 1, RENAME = 2 };

QListWidgetItem* row_with_key(const QListWidget* list, const QString& key);
QString key_of(const QListWidgetItem* item);

// A category row with the folder icon, editable in place.
QListWidgetItem* new_category_row(const QString& name, bool checkable);

QListWidget* list_widget(const char* name, int width, QWidget* parent);
// "Select" or "Deselect" beside a list: disabled until a row is current.
QPushButton* side_button(const QString& text, QWidget* parent);
// The add, remove and rename buttons under a category list, named
// "<prefix>-add-cat" and so on; clicked gets the button's CategoryAction.
QWidget* category_actions(const QString& prefix, QWidget* parent,
                          const std::function<void(int)>& clicked);

// A pane's three columns: its lists on the left and in the middle, and the
// Select and Deselect buttons beside them, top_space down.
void lay_out_pane(QWidget* pane, QVBoxLayout* left, QVBoxLayout* middle, QPushButton* select,
                  QPushButton* deselect, int top_space);

} // namespace OrganizerParts
