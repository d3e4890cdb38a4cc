/*
 * Asks for the name of a new app category for one app, and closes with success only once both the
 * name and the app have passed the checks in accept(). A failed check opens a message box without
 * blocking, and question_ holds that box until it finishes. The dialog creates no category itself:
 * it hands out the app key and the name through getResults().
 */
#include "dialogs/CreateAppCategoryDlg.h"

#include "dialogs/DialogController.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "programs/AppData.h"
#include "programs/Catalogue.h"
#include "translation/Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CreateAppCategoryDlg::CreateAppCategoryDlg(DialogController* controller, const QString& appkey,
                                           QWidget* parent)
    : QDialog(parent), controller_(controller), appkey_(appkey) {
    const AppEntry* entry = controller->appdata().appinfo.find(appkey);
    // Looked up now because the app may be gone by the time accept() has to name it; an unknown
    // app goes by its key.
    app_name_ = entry ? entry->name : appkey;
    setWindowTitle(Translation::text("New App Category"));
    setFixedSize(dlgwidth, dlgheight);

    auto* label = new QLabel(Translation::text("App category name:"), this);
    name_ = new QLineEdit(this);
    name_->setObjectName("appcat-name");

    ok_ = new QPushButton(Translation::text("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Translation::text("Cancel"), this);
    // Keeps Enter on OK: an auto-default button would become the default one while it has the
    // focus.
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &CreateAppCategoryDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(label);
    layout->addWidget(name_);
    layout->addStretch();
    layout->addLayout(buttons);

    setStyleSheet(Visual::get_basic_context_menu_style());
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { setStyleSheet(Visual::get_basic_context_menu_style()); });
    offerDefaultName();
}

QVariantMap CreateAppCategoryDlg::getResults() const {
    return {{QStringLiteral("appkey"), appkey_}, {QStringLiteral("new_appcat"), name_->text()}};
}

void CreateAppCategoryDlg::offerDefaultName() {
    name_->setText(Programs::get_new_app_category_name());
    name_->setFocus();
    name_->selectAll();
}

// Returns while the box is still open, so accept() must return too and leave the dialog up. The
// box deletes itself on closing, hence question_ is cleared when it finishes; the refused name
// then gives way to a fresh default, selected for typing over.
void CreateAppCategoryDlg::refuse(const QString& text, const QString& informative) {
    auto* box = new MessageBox(this, text, informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    question_ = box;
    connect(box, &QDialog::finished, this, [this] {
        question_ = nullptr;
        offerDefaultName();
    });
    box->open();
}

// An empty name gets the default back without a message. The app is checked last, and when it is
// gone the dialog is rejected after the message, as no other name would help.
void CreateAppCategoryDlg::accept() {
    if (question_) {
        return; // a message box still waits
    }
    const QString name = name_->text();
    if (name.isEmpty()) {
        offerDefaultName();
        return;
    }
    if (Programs::app_category_exists(name)) {
        refuse(Translation::text("The app category name is already taken."),
               Translation::text("Please choose a different name."));
        return;
    }
    if (!Programs::is_valid_app_category_name(name)) {
        refuse(Translation::text("The app category name is invalid."), QString());
        return;
    }
    if (!controller_->appdata().appinfo.contains(appkey_)) {
        // Removed while the dialog was open (a folder change the menu saw).
        auto* box = new MessageBox(
            this, Translation::text("“{}” is no longer installed.").replace("{}", app_name_),
            Translation::text("No app category was created."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        question_ = box;
        connect(box, &QDialog::finished, this, [this] {
            question_ = nullptr;
            reject();
        });
        box->open();
        return;
    }
    QDialog::accept();
}
