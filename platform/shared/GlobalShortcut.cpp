#include "platform/GlobalShortcut.h"

namespace Platform {

GlobalShortcut::GlobalShortcut(QObject* parent) : QObject(parent) {
    // The callbacks come on the main thread (the event loop's native events,
    // the bus's replies), where this object lives.
    registrar_ = make_shortcut_registrar(
        {[this](State state) { report(state); }, [this] { emit activated(); }});
}

GlobalShortcut::~GlobalShortcut() = default;

void GlobalShortcut::set(const QKeySequence& sequence) {
    const QKeySequence first = sequence.isEmpty() ? QKeySequence() : QKeySequence(sequence[0]);
    if (first == sequence_ && state_ != State::None) {
        return;
    }
    sequence_ = first;
    if (first.isEmpty()) {
        registrar_->set(QKeyCombination());
        report(State::None);
        return;
    }
    if (first[0].key() == Qt::Key_unknown || first[0].key() == Qt::Key(0)) {
        registrar_->set(QKeyCombination());
        report(State::NotAKey);
        return;
    }
    registrar_->set(first[0]);
}

// Told at each registration, also when the state stays: "taken" for one
// combination and then for another are two things to tell the user.
void GlobalShortcut::report(State state) {
    state_ = state;
    emit stateChanged(state);
}

} // namespace Platform
