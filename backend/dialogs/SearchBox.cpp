/*
 * A small search field with a reset button that shows while there is text. Typed changes go to
 * text_changed_, while a click on the button empties the field and calls reset_ instead. The
 * clearing_ flag keeps the two apart, so clear() called from code reaches neither callback.
 */
#include "dialogs/SearchBox.h"

#include "core/Paths.h"
#include "dialogs/Visual.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

SearchBox::SearchBox(const QString& name, const QString& placeholder,
                     std::function<void(const QString&)> text_changed, std::function<void()> reset,
                     QWidget* parent)
    : QFrame(parent), text_changed_(std::move(text_changed)), reset_(std::move(reset)) {
    // The style sheet finds the widgets by these names: "apps" would give "apps-cntr" for the
    // frame, "apps" for the field and "apps-reset" for the button. They must be set before
    // reloadStyleSheet(), which reads them back.
    setObjectName(name + QStringLiteral("-cntr"));
    setFixedHeight(24);

    field_ = new QLineEdit(this);
    field_->setObjectName(name);
    field_->setPlaceholderText(placeholder);
    field_->setClearButtonEnabled(false);

    reset_button_ = new QToolButton(this);
    reset_button_->setObjectName(name + QStringLiteral("-reset"));
    reset_button_->setFixedSize(20, 20);
    reset_button_->setIconSize(QSize(12, 12));
    // A click on the button leaves the keyboard focus in the field.
    reset_button_->setFocusPolicy(Qt::NoFocus);
    reset_button_->setCursor(Qt::ArrowCursor);
    reset_button_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(0);
    layout->addWidget(field_);
    layout->addWidget(reset_button_);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        reset_button_->setVisible(!text.isEmpty());
        if (!clearing_ && text_changed_) {
            text_changed_(text);
        }
    });
    // The field is emptied first, so reset_ already finds text() empty. Either callback may be
    // left empty.
    connect(reset_button_, &QToolButton::clicked, this, [this] {
        clear();
        if (reset_) {
            reset_();
        }
    });
    reloadStyleSheet();
}

QString SearchBox::text() const {
    return field_->text();
}

// textChanged is emitted during field_->clear(), so the flag is set just around that call. The
// signal still goes out, but text_changed_ is skipped.
void SearchBox::clear() {
    clearing_ = true;
    field_->clear();
    clearing_ = false;
    reset_button_->hide();
}

bool SearchBox::hasFocus() const {
    return field_->hasFocus();
}

void SearchBox::reloadStyleSheet() {
    const bool dark = Visual::is_dark();
    reset_button_->setIcon(Visual::create_icon_12(QStringLiteral("srchreset")));
    const QString image =
        Paths::image(dark ? QStringLiteral("srchbox-dk.png") : QStringLiteral("srchbox.png"));
    // %1 is the frame's name and %4 the field's, from which the button's name is formed again.
    setStyleSheet(
        QStringLiteral("QFrame#%1 { padding-left: 4px; padding-right: 0px; "
                       "border: 0.5px solid %2; border-radius: 5px; "
                       "background-color: palette(base); "
                       "background-image: url(\"%3\"); background-position: left center; "
                       "background-origin: content; background-repeat: no-repeat; }\n"
                       "QLineEdit#%4 { padding-left: 16px; border: 1px solid transparent; "
                       "background: transparent; }\n"
                       "QToolButton#%4-reset { margin: 0px; padding: 0px; border: none; "
                       "background: transparent; }\n")
            .arg(objectName(), dark ? QStringLiteral("#5a5a5f") : QStringLiteral("#b1b1b1"), image,
                 field_->objectName()) +
        Visual::get_basic_context_menu_style());
}
