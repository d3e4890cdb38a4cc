/*
 * Passes one edit on to the menus: each bit set in its mask marks one kind dirty, and the app menu
 * is rebuilt in every case.
 */
#include "dialogs/DialogController.h"

void DialogController::takeEdit(const Edits::Change& change) {
    if (change.menus & Edits::PINNED_APPS) {
        setPinnedAppsDirty();
    }
    if (change.menus & Edits::CATEGORIES) {
        setAppCatsDirty();
    }
    if (change.menus & Edits::RECENT_APPS) {
        setRecentMenuDirty();
    }
    if (change.renamed) {
        addRenamedAppCategory(change.renamed->first, change.renamed->second);
    }
    rebuildAppMenu();
}
