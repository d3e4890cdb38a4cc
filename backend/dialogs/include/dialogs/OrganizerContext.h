#pragma once

#include "dialogs/AppMatching.h"
#include "dialogs/OrganizerDlgMode.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

class DialogController;
class QListWidget;
struct AppData;

// What the organizer's panes and its category editor share: the controller,
// the catalogue as the window shows it, the app rows' icons, and the
// bookkeeping that tells the window's own changes from the user's and from
// changes made elsewhere.
class OrganizerContext {
public:
    explicit OrganizerContext(DialogController* controller);
    ~OrganizerContext();
    OrganizerContext(const OrganizerContext&) = delete;
    OrganizerContext& operator=(const OrganizerContext&) = delete;

    DialogController* controller() const { return controller_; }
    const AppData& appdata() const;

    // Raises one of the context's counts while alive.
    class Raised {
    public:
        Raised(const Raised&) = delete;
        Raised& operator=(const Raised&) = delete;

    protected:
        explicit Raised(int& depth) : depth_(depth) { ++depth_; }
        ~Raised() { --depth_; }

    private:
        int& depth_;
    };
    // While alive, the organizer's own changes to list rows are not taken
    // for the user's.
    class Suppress : Raised {
    public:
        explicit Suppress(OrganizerContext& context) : Raised(context.suppress_depth_) {}
    };
    bool suppressed() const { return suppress_depth_ > 0; }
    // While alive, the reloads an edit of the catalogue brings (Edits) are
    // the window's own: it shows its change already.
    class OwnChange : Raised {
    public:
        explicit OwnChange(OrganizerContext& context) : Raised(context.own_change_) {}
    };
    // True while the window reloads after a change of its own.
    bool reloading() const { return own_change_ > 0; }

    // The apps an app list shows, and the letters of their names a search
    // matched (painted bold).
    struct ShownApps {
        QStringList keys;
        QHash<QString, QVariantList> letters; // in MatchedLetters' form
    };
    // Says "No apps match" over the list, or takes the note away.
    void showNoMatch(QListWidget* list, bool none_found);
    // Rows for the apps (those the catalogue still has).
    void fillAppList(QListWidget* list, const ShownApps& apps, bool checkable);
    // The apps an app list shows for a search text (all listed apps for none).
    ShownApps shownApps(const QString& search_text);
    // The app list as the search finds the apps of the catalogue now; its
    // current app stays current while it is listed.
    void followApps(QListWidget* list, const QString& search_text, bool checkable);
    // The list shows the catalogue's categories in the menu's order: rows of
    // categories that went away leave, new ones come in at their place, a
    // renamed one moves to its place. Rows are moved only where needed, so
    // a row being edited stays where it is while the others are in order.
    void followCategories(QListWidget* list, const QStringList& names, bool checkable);

    bool isMember(const QString& appkey, const QString& category) const;
    // Saved at once; false when nothing changed or the app or category went
    // away meanwhile.
    bool changeMembership(const QString& appkey, const QString& category, bool member);
    // The controller's reload, taken as the window's own.
    void reload();

    // The edit in progress, whichever part started it.
    struct Edit {
        QString appcat_name; // the name a category row had before its edit
        std::optional<OrganizerDlgMode> editfrompane;
        bool isbusy = false; // a question of the organizer waits for the user
    };
    Edit edit;

private:
    QIcon appIcon(const QString& appkey);

    DialogController* controller_;
    QString icons_folder_;
    QString default_icon_;
    QHash<QString, QIcon> appicons_;                 // read when a row shows them
    std::unique_ptr<AppMatching::AppFinder> finder_; // made at the first search
    int suppress_depth_ = 0;
    int own_change_ = 0;
};
