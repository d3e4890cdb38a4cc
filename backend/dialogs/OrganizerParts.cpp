/*
 * Builds the widgets and list rows that the organizer's panes have in common. A row's identity is
 * the key under KEY_ROLE, not the text it shows, and row_with_key and key_of both rely on that.
 * Widgets belong to the parent passed in, while a new category row belongs to the caller until it
 * is put in a list.
 */
#include "dialogs/OrganizerParts.h"

#include "dialogs/Visual.h"
#include "translation/Translation.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace OrganizerParts {

// Returns the first match or null. An empty key would match a row that has none, so the follow
// methods test the remembered key for emptiness first.
QListWidgetItem* row_with_key(const QListWidget* list, const QString& key) {
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(KEY_ROLE).toString() == key) {
            return item;
        }
    }
    return nullptr;
}

// Accepts null, which is what a list without a current row returns.
QString key_of(const QListWidgetItem* item) {
    return item ? item->data(KEY_ROLE).toString() : QString();
}

QListWidgetItem* new_category_row(const QString& name, bool checkable) {
    auto* item = new QListWidgetItem(Visual::create_icon_16(QStringLiteral("appcat16")), name);
    item->setData(KEY_ROLE, name);
    // An edit changes the text only; the key stays the old name until code sets it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return item;
}

QListWidget* list_widget(const char* name, int width, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setFixedWidth(width);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

QPushButton* side_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(88);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setEnabled(false);
    return button;
}

// The callback receives the index in the table below: 0 adds, 1 removes, 2 renames. Reordering the
// table changes what a click reports.
QWidget* category_actions(const QString& prefix, QWidget* parent,
                          const std::function<void(int)>& clicked) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(prefix + QStringLiteral("-appcat-actions"));
    strip->setFixedHeight(26);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        const char* name;
        const char* tip;
        const char* icon;
    } actions[] = {{"-add-cat", "Add", "add"},
                   {"-remove-cat", "Remove", "remove"},
                   {"-rename-cat", "Rename", "edit"}};
    for (int action = 0; action < 3; ++action) {
        auto* button = new QToolButton(strip);
        button->setObjectName(prefix + QLatin1String(actions[action].name));
        button->setToolTip(Translation::text(actions[action].tip));
        // OrganizerDlg::applyStyle reads this property to draw the icon again when the appearance
        // changes.
        button->setProperty("iconname", QLatin1String(actions[action].icon));
        button->setIcon(Visual::create_icon_12(QLatin1String(actions[action].icon)));
        button->setIconSize(QSize(12, 12));
        button->setFixedSize(28, 26);
        // A click leaves the keyboard focus where it was, such as on the list.
        button->setFocusPolicy(Qt::NoFocus);
        // The callback is copied into the lambda, since the reference may not outlive this call.
        QObject::connect(button, &QToolButton::clicked, strip,
                         [clicked, action] { clicked(action); });
        row->addWidget(button);
    }
    row->addStretch();
    return strip;
}

void lay_out_pane(QWidget* pane, QVBoxLayout* left, QVBoxLayout* middle, QPushButton* select,
                  QPushButton* deselect, int top_space) {
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addSpacing(top_space);
    right->addWidget(select);
    right->addWidget(deselect);
    right->addStretch();
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addLayout(left);
    row->addLayout(middle);
    row->addLayout(right);
}

} // namespace OrganizerParts
