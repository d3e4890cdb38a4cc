#pragma once

#include <QKeySequence>
#include <QObject>
#include <functional>
#include <memory>

// A key combination that reaches this program whatever program has the
// keyboard: the shortcut that opens the menu. On macOS a Carbon hot key; on
// an X server a passive grab on the root window; on Wayland the desktop
// portal's GlobalShortcuts, where the desktop has it.
namespace Platform {

class GlobalShortcut : public QObject {
    Q_OBJECT
public:
    enum class State {
        None,        // no combination asked for
        Pending,     // asked of the desktop, its answer still to come
        Active,      // registered: activated() comes at each press
        Taken,       // another program holds the combination
        Unsupported, // this desktop lets no program register one
        NotAKey,     // not a combination this system can register
    };

    // What a system's implementation does for the class.
    class Registrar {
    public:
        virtual ~Registrar() = default;
        // Registers the combination in place of the one before (an empty one,
        // QKeyCombination()'s Qt::Key_unknown, releases it) and reports the
        // outcome through the callback, at once or later.
        virtual void set(const QKeyCombination& combination) = 0;
    };
    struct Callbacks {
        std::function<void(State)> report;
        std::function<void()> pressed;
    };

    explicit GlobalShortcut(QObject* parent = nullptr);
    ~GlobalShortcut() override;

    // Registers the first combination of the sequence, releasing the one
    // registered before; an empty sequence registers none. Asking for the
    // combination already asked for does nothing.
    void set(const QKeySequence& sequence);
    QKeySequence sequence() const { return sequence_; }
    State state() const { return state_; }

signals:
    void activated();
    // After each set(): what came of it (also when the state stays the same).
    void stateChanged(Platform::GlobalShortcut::State state);

private:
    void report(State state);

    QKeySequence sequence_;
    State state_ = State::None;
    std::unique_ptr<Registrar> registrar_;
};

// The registrar of this system and desktop (the system's files).
std::unique_ptr<GlobalShortcut::Registrar> make_shortcut_registrar(GlobalShortcut::Callbacks);

} // namespace Platform
