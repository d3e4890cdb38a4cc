#pragma once

// What the widget tests ask of the windows on screen. Header only: the tests
// that include it link Qt's widgets.

#include <QApplication>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

namespace TestSupport {

// The first widget of this type that shows now (a window, or a box inside
// one), or none.
template <typename Window> Window* shown_window() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The texts of a list's rows, in order.
inline QStringList shown_names(const QTreeWidget* list) {
    QStringList names;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        names.append(list->topLevelItem(row)->text(0));
    }
    return names;
}

} // namespace TestSupport
