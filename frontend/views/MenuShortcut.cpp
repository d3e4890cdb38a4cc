/*
 * Keeps one system-wide key for the menu in step with the user's preference. A changed preference
 * leads to follow, which asks for the new keys; the outcome comes back as a state change to
 * registered, which logs it and notifies the user when the keys cannot be used. asked_ ties the
 * two together: follow compares the wanted text with it, and registered names it in its messages.
 */
#include "views/MenuShortcut.h"

#include "model/OmbrixViewModel.h"
#include "model/Trace.h"
#include "platform/GlobalShortcut.h"
#include "views/MenuBarExtra.h"

#include <QKeySequence>

using State = Platform::GlobalShortcut::State;

MenuShortcut::MenuShortcut(OmbrixViewModel* vm, MenuBarExtra* extra, QObject* parent)
    : QObject(parent), vm_(vm), extra_(extra),
      shortcut_(std::make_unique<Platform::GlobalShortcut>()) {
    connect(shortcut_.get(), &Platform::GlobalShortcut::activated, this, [this] {
        Trace::trace("Ombrix: the global shortcut was pressed");
        extra_->toggleMenuFromKey();
    });
    connect(shortcut_.get(), &Platform::GlobalShortcut::stateChanged, this,
            [this](State state) { registered(static_cast<int>(state)); });
    connect(vm_, &OmbrixViewModel::prefsChanged, this, &MenuShortcut::follow);
    // Called after the connections are made, so that the outcome of this first request is heard
    // too.
    follow();
}

// Defaulted in this file, where GlobalShortcut is a complete type, as unique_ptr needs in order to
// delete it.
MenuShortcut::~MenuShortcut() = default;

void MenuShortcut::follow() {
    const QString wanted = vm_->effectivePrefs().globalShortcut;
    // While the state is None the same text is asked for again, so the first call gets through
    // even when the wanted text equals the initial asked_.
    if (wanted == asked_ && shortcut_->state() != State::None) {
        return; // another preference changed
    }
    // Stored before the request, because registered reads it and the state may change during the
    // call.
    asked_ = wanted;
    // An unreadable text registers nothing and says so (NotAKey).
    const QKeySequence sequence = QKeySequence::fromString(wanted, QKeySequence::PortableText);
    // An empty text passes an empty sequence, which asks for no shortcut, and a readable one such
    // as Ctrl+Space passes its keys. A text that parses to nothing becomes Key_unknown, so that it
    // is not taken for the wish to have none.
    shortcut_->set(wanted.isEmpty() || !sequence.isEmpty() ? sequence
                                                           : QKeySequence(Qt::Key_unknown));
}

void MenuShortcut::registered(int value) {
    const auto state = static_cast<State>(value);
    // The system's own way of writing the keys, for the user. The log and the NotAKey message use
    // the stored text, since an unreadable one has no keys to show.
    const QString keys = QKeySequence::fromString(asked_).toString(QKeySequence::NativeText);
    switch (state) {
    // Neither state is an outcome yet, so nothing is said.
    case State::None:
    case State::Pending:
        return;
    case State::Active:
        Trace::trace(QStringLiteral("Ombrix: the global shortcut %1 opens the menu").arg(asked_));
        return;
    case State::Taken:
        Trace::line(QStringLiteral("Ombrix: the global shortcut %1 is used by another program; "
                                   "the menu opens with 'Ombrix --show' or its icon")
                        .arg(asked_));
        extra_->showNotification(tr("Shortcut Not Available"),
                                 tr("%1 is used by another program. Choose another shortcut in "
                                    "Ombrix's settings.")
                                     .arg(keys));
        return;
    case State::Unsupported:
        Trace::line(QStringLiteral("Ombrix: this desktop lets no program have a global shortcut; "
                                   "bind 'Ombrix --show' to a key in its settings"));
        extra_->showNotification(tr("Shortcut Not Available"),
                                 tr("This desktop lets no app have a global shortcut. Bind "
                                    "“Ombrix --show” to a key in the desktop's settings."));
        return;
    case State::NotAKey:
        Trace::line(
            QStringLiteral("Ombrix: the global shortcut '%1' is no key combination this system has")
                .arg(asked_));
        extra_->showNotification(tr("Shortcut Not Available"),
                                 tr("“%1” cannot be used as a shortcut here. Choose another "
                                    "shortcut in Ombrix's settings.")
                                     .arg(asked_));
        return;
    }
}
