#pragma once

#include <QWidget>

class OrganizerContext;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class SearchBox;

// The organizer's first pane: the categories on the left, all apps in the
// middle with a check mark at each member of the current category, and
// "Select" and "Deselect" for the current app row. A check mark the user
// sets is the catalogue's membership at once.
class OrganizerCategoriesPane : public QWidget {
    Q_OBJECT
public:
    OrganizerCategoriesPane(OrganizerContext* context, QWidget* parent);

    // The category list, for the organizer's category editor.
    QListWidget* categoryList() const { return list_; }

    // Makes the named category current and scrolls it to the top; an empty
    // name makes the first one current.
    void selectCategory(const QString& name);
    void selectFirstCategory();
    // The check marks show the current category's members.
    void refreshChecks();
    void setAppChecked(const QString& appkey, bool checked);
    void uncheckAllApps();
    // A membership changed in the apps pane: shown when its category is current.
    void showMembership(const QString& appkey, const QString& category, bool member);
    // The app list as the current search finds the apps of the catalogue now.
    void followApps();
    // Escape in the search box: true when it held text and was cleared.
    bool clearSearch();
    void applyStyle();

signals:
    // A button of the strip under the category list.
    void categoryActionClicked(int action);
    // Delete or Backspace on the category list.
    void removeKeyPressed();
    // An in-place edit of a category row ended with another text.
    void categoryTextEdited(QListWidgetItem* item, const QString& old_name,
                            const QString& new_name);
    // The user made an app a member of a category or took it out.
    void membershipChanged(const QString& appkey, const QString& category, bool member);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButtons();
    void appCheckChanged(QListWidgetItem* item);
    void select(bool select);
    void searchChanged(const QString& text);
    void searchReset();

    OrganizerContext* ctx_;
    QListWidget* list_ = nullptr;
    QListWidget* apps_ = nullptr;
    SearchBox* search_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* deselect_ = nullptr;
};
