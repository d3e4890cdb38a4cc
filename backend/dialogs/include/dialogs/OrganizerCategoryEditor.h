#pragma once

#include "dialogs/OrganizerDlgMode.h"

#include <QObject>

class OrganizerAppsPane;
class OrganizerCategoriesPane;
class OrganizerContext;
class OrganizerSettingsPane;
class QListWidget;
class QListWidgetItem;
class QWidget;

// The organizer's category actions, which change the category lists of
// both panes at once: adding a category, removing one (after a
// confirmation while the settings ask for it), renaming one in place (a
// taken or invalid name is refused with a message), and keeping both lists
// in the menu's order as the catalogue's categories change.
class OrganizerCategoryEditor : public QObject {
    Q_OBJECT
public:
    // window: the organizer, which the questions and messages are sheets of.
    OrganizerCategoryEditor(OrganizerContext* context, OrganizerCategoriesPane* categories,
                            OrganizerAppsPane* apps, const OrganizerSettingsPane* settings,
                            QWidget* window);

    // A button of a pane's strip or a key on its category list
    // (OrganizerParts::CategoryAction).
    void act(int action, OrganizerDlgMode pane);
    // A new, empty category, open for editing in the pane's list; with
    // checked, the apps pane's current app joins it.
    void create(OrganizerDlgMode mode, bool checked);
    // The user ended an in-place edit of a category row with another text.
    void rename(QListWidgetItem* item, const QString& old_name, const QString& new_name);
    // Both lists show the catalogue's categories in the menu's order.
    void followCategories();

private:
    void deleteCategory(const QString& name);
    void refuseName(QListWidgetItem* item, const QString& old_name, const QString& text,
                    const QString& informative);
    QListWidget* categoryList(OrganizerDlgMode pane) const;

    OrganizerContext* ctx_;
    OrganizerCategoriesPane* categories_;
    OrganizerAppsPane* apps_;
    const OrganizerSettingsPane* settings_;
    QWidget* window_;
};
