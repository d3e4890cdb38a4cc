#include "Registrars.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QKeySequence>
#include <QVariantMap>

// One shortcut as the portal's BindShortcuts takes it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace Platform::Xdg {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SHORTCUTS = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString SHORTCUT_ID = QStringLiteral("open-menu");

// The trigger in the form of the XDG shortcuts: "CTRL+ALT+space".
QString trigger_of(const QKeyCombination& combination) {
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    const Qt::Key key = combination.key();
    if (key == Qt::Key_Space) {
        parts << QStringLiteral("space");
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        parts << QChar(char16_t(key)).toLower();
    } else {
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    }
    return parts.join('+');
}

// Talks to the portal: a session of its own for each combination (a bound
// session cannot be bound again), each step answered by a Response signal
// on a request object whose path is known before the call.
class PortalRegistrar : public QObject, public QDBusContext, public GlobalShortcut::Registrar {
    Q_OBJECT
public:
    explicit PortalRegistrar(GlobalShortcut::Callbacks callbacks)
        : bus_(QDBusConnection::sessionBus()), callbacks_(std::move(callbacks)) {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        // The Activated slot's types, known before the slot is looked up:
        // otherwise the first connection of a process finds no slot.
        qRegisterMetaType<QDBusObjectPath>();
        bus_.connect(SERVICE, PATH, SHORTCUTS, QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    ~PortalRegistrar() override { closeSession(); }

    // Whether the desktop's portal has GlobalShortcuts.
    static bool present(const QDBusConnection& bus) {
        if (!bus.isConnected()) {
            return false;
        }
        QDBusMessage get = QDBusMessage::createMethodCall(
            SERVICE, PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << SHORTCUTS << QStringLiteral("version");
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    void set(const QKeyCombination& combination) override {
        closeSession();
        request_.clear();
        combination_ = combination;
        if (combination.key() == Qt::Key_unknown) {
            return;
        }
        callbacks_.report(GlobalShortcut::State::Pending);
        const QString token = nextToken();
        QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("session_handle_token"), token}};
        ask(QStringLiteral("CreateSession"), {options}, token,
            SLOT(sessionCreated(uint, QVariantMap)));
    }

private slots:
    void sessionCreated(uint response, const QVariantMap& results) {
        if (!answers(message())) {
            return; // a request of a combination asked for before
        }
        session_ = results.value(QStringLiteral("session_handle")).toString();
        if (response != 0 || session_.isEmpty()) {
            callbacks_.report(GlobalShortcut::State::Unsupported);
            return;
        }
        PortalShortcut shortcut{SHORTCUT_ID,
                                {{QStringLiteral("description"),
                                  QCoreApplication::translate("GlobalShortcut", "Open the menu")},
                                 {QStringLiteral("preferred_trigger"), trigger_of(combination_)}}};
        const QString token = nextToken();
        ask(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)),
             QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString(),
             QVariantMap{{QStringLiteral("handle_token"), token}}},
            token, SLOT(shortcutsBound(uint, QVariantMap)));
    }

    void shortcutsBound(uint response, const QVariantMap& results) {
        if (!answers(message())) {
            return;
        }
        // The desktop (or the user, in its dialog) may refuse the combination.
        const bool bound = response == 0 && results.contains(QStringLiteral("shortcuts"));
        callbacks_.report(bound ? GlobalShortcut::State::Active : GlobalShortcut::State::Taken);
    }

    void activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        if (session.path() == session_ && id == SHORTCUT_ID) {
            callbacks_.pressed();
        }
    }

private:
    // Whether the Response is that of the request under way: one asked for
    // an earlier combination may still come.
    bool answers(const QDBusMessage& response) const { return response.path() == request_; }

    QString nextToken() { return QStringLiteral("ombrix%1").arg(++tokens_); }

    // Calls the method; its Response comes to the slot. The request's path
    // is the sender's name and the token: listened to before the call, so
    // that a quick answer is not missed.
    void ask(const QString& method, const QVariantList& arguments, const QString& token,
             const char* slot) {
        const QString sender = bus_.baseService().mid(1).replace('.', '_');
        request_ =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        bus_.connect(SERVICE, request_, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, slot);
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SHORTCUTS, method);
        call.setArguments(arguments);
        bus_.asyncCall(call);
    }

    void closeSession() {
        if (session_.isEmpty()) {
            return;
        }
        bus_.asyncCall(QDBusMessage::createMethodCall(
            SERVICE, session_, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close")));
        session_.clear();
    }

    QDBusConnection bus_;
    GlobalShortcut::Callbacks callbacks_;
    QKeyCombination combination_;
    QString session_;
    QString request_; // the path of the request under way
    int tokens_ = 0;
};

} // namespace

std::unique_ptr<GlobalShortcut::Registrar>
make_portal_registrar(GlobalShortcut::Callbacks callbacks) {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return nullptr;
    }
    return make_bus_portal_registrar(std::move(callbacks));
}

std::unique_ptr<GlobalShortcut::Registrar>
make_bus_portal_registrar(GlobalShortcut::Callbacks callbacks) {
    if (!PortalRegistrar::present(QDBusConnection::sessionBus())) {
        return nullptr;
    }
    return std::make_unique<PortalRegistrar>(std::move(callbacks));
}

} // namespace Platform::Xdg

#include "PortalShortcut.moc"
