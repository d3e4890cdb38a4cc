/*
 * Shows a message with an icon, a bold text, an optional smaller text with links and a centred OK
 * button. The constructor builds the widgets and applies a style sheet that is built again
 * whenever the theme changes. The final height is fixed only in showEvent(), when the labels have
 * been laid out. show_modal() prepares the window, shows it and returns without waiting for an
 * answer.
 */
#include "dialogs/MessageBox.h"

#include "core/Application.h"
#include "dialogs/Visual.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MessageBox::MessageBox(QWidget* parent, const QString& message_text,
                       const QString& message_informative_text, bool is_popup, bool alert,
                       std::optional<int> height)
    : CommonDlg(parent, is_popup) {
    setWindowTitle(Application::get_app_name());

    icon_label_ = new QLabel(this);
    icon_label_->setObjectName("app-icon");
    icon_label_->setAlignment(Qt::AlignCenter);
    if (alert) {
        setAlertIcon();
    } else {
        icon_label_->setPixmap(Visual::create_pixmap(QStringLiteral("icon64")));
    }

    text_label_ = new QLabel(message_text, this);
    text_label_->setObjectName("text");
    text_label_->setAlignment(Qt::AlignCenter);
    text_label_->setWordWrap(true);

    if (!message_informative_text.isEmpty()) {
        informative_label_ = new QLabel(message_informative_text, this);
        informative_label_->setObjectName("informative-text");
        informative_label_->setAlignment(Qt::AlignCenter);
        informative_label_->setWordWrap(true);
        // With external links on, QLabel would open a link itself and not emit linkActivated(), so
        // openURL would not be called.
        informative_label_->setOpenExternalLinks(false);
        informative_label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(informative_label_, &QLabel::linkActivated, this, &MessageBox::openURL);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setIcon(QIcon()); // some styles decorate standard buttons; macOS does not
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(8);
    if (is_popup) {
        layout->setContentsMargins(14, 0, 14, 18);
    }
    layout->addWidget(icon_label_);
    layout->addWidget(text_label_);
    // The smaller label exists only when its text was not empty.
    if (informative_label_) {
        layout->addWidget(informative_label_);
    }
    layout->addWidget(buttons);
    if (height) {
        setFixedHeight(*height);
    }

    applyStyle();
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            &MessageBox::applyStyle);
}

// Both the constructor and the theme signal come here. The whole sheet is replaced, so every part
// has to be put together again.
void MessageBox::applyStyle() {
    setStyleSheet(QStringLiteral("QLabel#app-icon { margin-top: %1px; margin-bottom: 12px; }\n"
                                 "QLabel#text { font-weight: bold; }\n"
                                 "QLabel#informative-text { font-size: 11px; }\n")
                      .arg(is_popup_ ? 0 : 12) +
                  default_push_button_style(200) + Visual::get_basic_context_menu_style());
}

// A popup gets 14 pixels more than its current height, and 20 more again when the message text is
// 32 pixels or taller. A height of 150 with a text of 34 ends at 184. Other boxes are fixed at the
// height they are shown with.
void MessageBox::showEvent(QShowEvent* event) {
    CommonDlg::showEvent(event);
    if (is_popup_) {
        int height = this->height() + 14;
        Application::log(QStringLiteral("CommonDlg::MessageBox.showEvent(): Modal sheet height: %1")
                             .arg(height));
        Application::log(QStringLiteral("Message text height: %1").arg(text_label_->height()));
        if (text_label_->height() >= 32) {
            height += 20;
        }
        resize(dlgwidth, height);
        setFixedHeight(height);
    } else {
        setFixedHeight(this->height());
    }
}

// Takes a box made with new, since it deletes itself on close; the caller must not use it after
// that. The title bar and window are prepared before show(), the glass material is applied after
// it.
void show_modal(MessageBox* msgbox) {
    msgbox->setAttribute(Qt::WA_DeleteOnClose);
    Visual::hide_title_bar_buttons(msgbox);
    Visual::prepare_glass_window(msgbox);
    msgbox->show();
    Visual::apply_glass_material(msgbox);
}
