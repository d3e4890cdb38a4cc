#pragma once

#include <QAction>
#include <QMenu>

// The entry of a menu (or of one of its submenus) with the given text.
inline QAction* find_action(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu()) {
            if (QAction* inner = find_action(action->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}
