/*
 * Lets a test open a dialog without the real controller: the dialog's calls end up in public
 * counters, flags and lists that the test reads afterwards. Catalogue queries and reloads go to
 * the record that Programs holds, not to a copy kept here. Edits arrive through a listener
 * registered for the object's lifetime, which passes each change to takeEdit().
 */
#pragma once

// A controller for the back end's dialogs in tests: it reloads the
// catalogue as the real one does and records what it was told.

#include "core/Ordering.h"
#include "dialogs/CatalogueSignals.h"
#include "dialogs/DialogController.h"
#include "dialogs/UserPrefSignals.h"
#include "programs/Catalogue.h"

#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

namespace TestSupport {

// The controller as a dialog sees it: what it was told, counted.
class RecordingController : public DialogController {
public:
    RecordingController() {
        Edits::set_listener([this](const Edits::Change& change) { takeEdit(change); });
    }
    // The listener captured this object's address, so it must be gone before the object is.
    ~RecordingController() override { Edits::set_listener(nullptr); }
    // A copy would clear the listener on its destruction while the original still relied on it.
    RecordingController(const RecordingController&) = delete;
    RecordingController& operator=(const RecordingController&) = delete;

    void rebuildAppMenu() override {
        ++rebuilds;
        // Loaded before the signal, so that slots connected directly read the new record.
        Programs::load_app_data();
        emit catalogue_signals_.catalogueChanged();
    }
    CatalogueSignals* catalogueSignals() override { return &catalogue_signals_; }
    const AppData& appdata() const override { return Programs::app_record(); }
    QStringList getAppCategories() const override {
        std::vector<QString> names;
        for (const QString& name : Programs::app_record().categories) {
            // A category with no entry in apps is left out, and the rest are returned sorted by
            // name, not in the record's order.
            if (Programs::app_record().apps.contains(name)) {
                names.push_back(name);
            }
        }
        Ordering::stable_sort_by_name(names, [](const QString& name) { return name; });
        return QStringList(names.begin(), names.end());
    }
    void setRecentMenuDirty() override { recent_dirty = true; }
    void setAppCatsDirty() override { appcats_dirty = true; }
    void setPinnedAppsDirty() override { pinned_dirty = true; }
    void addRenamedAppCategory(const QString& old_name, const QString& new_name) override {
        renamed.append({old_name, new_name});
    }
    void launchApp(const QString& appkey) override {
        launched.append(appkey);
        recent_dirty = true;
    }
    UserPrefSignals* userPrefSignals() override { return &signals_; }
    void checkForUpdatesFrom(QWidget* parent) override { update_checks.append(parent); }

    int rebuilds = 0;
    // Nothing in this class sets the flags back to false: a test that checks a second action
    // clears them itself first.
    bool recent_dirty = false;
    bool appcats_dirty = false;
    bool pinned_dirty = false;
    QList<std::pair<QString, QString>> renamed;
    QList<QWidget*> update_checks;
    QStringList launched;

private:
    UserPrefSignals signals_;
    CatalogueSignals catalogue_signals_;
};

} // namespace TestSupport
