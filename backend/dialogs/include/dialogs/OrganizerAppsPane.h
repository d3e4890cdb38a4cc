#pragma once

#include <QWidget>
#include <optional>

class OrganizerContext;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class SearchBox;

// The organizer's second pane: all apps on the left, the categories in the
// middle with a check mark at each category that holds the current app,
// "Select" and "Deselect" for the current category row, and "Pin to My
// Apps" for the current app.
class OrganizerAppsPane : public QWidget {
    Q_OBJECT
public:
    OrganizerAppsPane(OrganizerContext* context, QWidget* parent);

    // The category list, for the organizer's category editor.
    QListWidget* categoryList() const { return cats_; }
    // The app whose categories the pane shows, if any.
    std::optional<QString> currentApp() const { return appkey_; }

    // Makes the app current and scrolls it to the top (once the list has
    // laid out its rows).
    void selectApp(const QString& appkey);
    void selectFirstApp();
    // The check marks and the pin show the current app's state.
    void refresh();
    void updateButtons();
    // A membership changed in the categories pane: shown when its app is current.
    void showMembership(const QString& appkey, const QString& category, bool member);
    // The app list as the current search finds the apps of the catalogue now.
    void followApps();
    // The current app's state as the catalogue holds it now; no app is
    // current once it went away.
    void followCurrentApp();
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
    // The user made the current app a member of a category or took it out.
    void membershipChanged(const QString& appkey, const QString& category, bool member);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reset();
    void categoryCheckChanged(QListWidgetItem* item);
    void select(bool select);
    void pinClicked(bool checked);
    void searchChanged(const QString& text);
    void searchReset();

    OrganizerContext* ctx_;
    std::optional<QString> appkey_;
    QListWidget* apps_ = nullptr;
    QListWidget* cats_ = nullptr;
    SearchBox* search_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* deselect_ = nullptr;
    QCheckBox* pin_box_ = nullptr;
};
