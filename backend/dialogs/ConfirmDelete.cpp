/*
 * Asks whether to delete something and reports the answer as the dialog's result: Delete accepts,
 * Keep rejects, and the deletion itself is left to the caller. The constructor builds the widgets
 * and then styles them; a change of theme runs the styling and the icon again. The height is
 * settled only in showEvent(), when the message label has been laid out.
 */
#include "dialogs/ConfirmDelete.h"

#include "core/Application.h"
#include "dialogs/Visual.h"
#include "translation/Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Passing false turns off dragging by the body.
ConfirmDelete::ConfirmDelete(QWidget* parent, const QString& message_text)
    : CommonDlg(parent, false) {
    setWindowTitle(Application::get_app_name());

    icon_label_ = new QLabel(this);
    icon_label_->setObjectName("dlg-icon");
    icon_label_->setAlignment(Qt::AlignCenter);
    // Must follow the creation of icon_label_, which setAlertIcon() fills.
    setAlertIcon();

    text_label_ = new QLabel(message_text, this);
    text_label_->setObjectName("text");
    text_label_->setAlignment(Qt::AlignCenter);
    text_label_->setWordWrap(true);

    keep_button_ = new QPushButton(Translation::text("Keep"), this);
    keep_button_->setObjectName("abort-btn");
    // Return chooses Keep, and Escape rejects as well, so neither key confirms the deletion.
    keep_button_->setDefault(true);
    connect(keep_button_, &QPushButton::clicked, this, &QDialog::reject);
    delete_button_ = new QPushButton(Translation::text("Delete"), this);
    delete_button_->setObjectName("delete-btn");
    // In a dialog, a focused auto-default button becomes the default one. Switching that off keeps
    // Return from pressing Delete even while it has the focus.
    delete_button_->setAutoDefault(false);
    connect(delete_button_, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(keep_button_);
    row->addWidget(delete_button_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon_label_);
    layout->addWidget(text_label_);
    layout->addLayout(row);

    applyStyle();
    // With this dialog as the context object, Qt drops the connection when the dialog is
    // destroyed, so the lambda never runs on a dead one.
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] {
                applyStyle();
                setAlertIcon();
            });
}

// Reads appearance, accent and platform look anew at each call, which is what lets the theme
// signal reuse it. Keep gets the accent background of a default button; Delete gets red text on
// grey.
void ConfirmDelete::applyStyle() {
    const bool dark = Visual::is_dark();
    const bool tahoe = Visual::is_tahoe();
    const auto colors = get_default_button_colors().value(Visual::get_appearance());
    const QString prefix = tahoe ? QStringLiteral("tahoe-") : QString();
    setStyleSheet(
        QStringLiteral(
            "QLabel#dlg-icon { margin-top: 12px; margin-bottom: 12px; }\n"
            "QLabel#text { font-weight: bold; }\n"
            "QPushButton { height: 28px; border: 1px solid transparent; border-radius: %1px; }\n"
            "QPushButton#abort-btn { background: %2; color: %3; }\n"
            "QPushButton#abort-btn:pressed { background: %4; }\n"
            "QPushButton#delete-btn { background: %5; color: %6; }\n"
            "QPushButton#delete-btn:pressed { background: %7; }\n")
            .arg(tahoe ? 14 : 6)
            .arg(colors.value(prefix + "btn-default-bkgd"), colors.value("btn-default"),
                 colors.value(prefix + "btn-default-bkgd-pressed"),
                 dark ? QStringLiteral("#444444") : QStringLiteral("#DFDFDF"),
                 dark ? QStringLiteral("#ffbdc5") : QStringLiteral("#d70022"),
                 dark ? QStringLiteral("#7B7B7B") : QStringLiteral("rgba(12, 12, 13, 0.2)")));
}

void ConfirmDelete::showEvent(QShowEvent* event) {
    CommonDlg::showEvent(event);
    // Starts from the layout's hint at every show, so the extra height below does not add up when
    // the dialog is shown again.
    int height = layout()->sizeHint().height();
    Application::log(
        QStringLiteral(
            "ConfirmDelete.showEvent(): Dialog message text height: %1px\nlayout height: %2px")
            .arg(text_label_->height())
            .arg(height));
    // A label 48px high with a hint of 200 gives a height of 230; at 32px or less the hint is used
    // as it is.
    if (text_label_->height() > 32) {
        height += 30;
    }
    setFixedHeight(height);
}
