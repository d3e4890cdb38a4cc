// The global shortcut through the desktop portal (as on Wayland), against a
// portal of the test's own on a session bus of its own: the session made,
// the combination bound in the portal's form, a press that comes back, a
// combination the desktop refuses, and no portal at all.

#include "../../platform/xdg/Registrars.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <memory>

using namespace TestSupport;
using State = Platform::GlobalShortcut::State;

namespace {

const QString PORTAL = "org.freedesktop.portal.Desktop";
const QString PORTAL_PATH = "/org/freedesktop/portal/desktop";
const QString SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";

// The portal's GlobalShortcuts as the desktop gives it: each request is
// answered at once with a Response on its request object.
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    bool refuse = false; // BindShortcuts answered "cancelled"
    QString trigger;     // the preferred trigger last asked for
    QString session;     // the session last made
    QStringList calls;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append(message.member());
        if (message.interface() == "org.freedesktop.DBus.Properties") {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        const QString sender = message.service().mid(1).replace('.', '_');
        const auto token = [&](int options) {
            return qdbus_cast<QVariantMap>(message.arguments().value(options))
                .value("handle_token")
                .toString();
        };
        if (message.member() == "CreateSession") {
            const QString request = PORTAL_PATH + "/request/" + sender + "/" + token(0);
            session = PORTAL_PATH + "/session/" + sender + "/" + token(0);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, 0, {{"session_handle", session}});
            return true;
        }
        if (message.member() == "BindShortcuts") {
            const QString request = PORTAL_PATH + "/request/" + sender + "/" + token(3);
            const QDBusArgument shortcuts = message.arguments().value(1).value<QDBusArgument>();
            shortcuts.beginArray();
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap properties;
                shortcuts.beginStructure();
                shortcuts >> id >> properties;
                shortcuts.endStructure();
                trigger = properties.value("preferred_trigger").toString();
            }
            shortcuts.endArray();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, refuse ? 1 : 0,
                    refuse ? QVariantMap{} : QVariantMap{{"shortcuts", QStringList{"open-menu"}}});
            return true;
        }
        if (message.member() == "Close") {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    void press(const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(PORTAL_PATH, SHORTCUTS, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0)
               << QVariantMap{};
        bus_.send(signal);
    }

private:
    void respond(const QString& request, uint code, const QVariantMap& results) {
        QDBusMessage signal =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        signal << code << results;
        bus_.send(signal);
    }
    QDBusConnection bus_;
};

} // namespace

class TestPortalShortcut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void a_combination_is_bound_and_pressed();
    void a_refused_combination_is_reported();

private:
    QProcess daemon_;
    std::unique_ptr<ScopedEnv> address_;
    // On a thread of its own: the registrar asks the portal with blocking
    // calls from this one.
    QThread portal_thread_;
    std::unique_ptr<FakePortal> portal_;
};

void TestPortalShortcut::initTestCase() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000)) {
        QSKIP("needs dbus-daemon");
    }
    QTRY_VERIFY(daemon_.canReadLine());
    const QByteArray address = daemon_.readLine().trimmed();
    address_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address);

    // No portal on the bus yet: nothing to register with.
    QVERIFY(!Platform::Xdg::make_bus_portal_registrar({[](State) {}, [] {}}));

    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), "portal");
    QVERIFY(bus.isConnected());
    portal_ = std::make_unique<FakePortal>(bus);
    // Registered first (the bus gives the object a child of its own), then
    // moved: its calls come on its thread.
    QVERIFY(bus.registerVirtualObject(PORTAL_PATH, portal_.get(), QDBusConnection::SubPath));
    portal_thread_.start();
    portal_->moveToThread(&portal_thread_);
    QVERIFY(bus.registerService(PORTAL));
}

void TestPortalShortcut::cleanupTestCase() {
    QDBusConnection("portal").unregisterObject(PORTAL_PATH, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("portal");
    portal_thread_.quit();
    portal_thread_.wait();
    daemon_.kill();
    daemon_.waitForFinished(5000);
}

void TestPortalShortcut::a_combination_is_bound_and_pressed() {
    QList<State> states;
    int presses = 0;
    auto registrar = Platform::Xdg::make_bus_portal_registrar(
        {[&states](State state) { states.append(state); }, [&presses] { ++presses; }});
    QVERIFY(registrar);
    registrar->set(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space));
    QTRY_COMPARE(states.value(states.size() - 1), State::Active);
    QCOMPARE(states.first(), State::Pending);
    QCOMPARE(portal_->trigger, QString("CTRL+ALT+space"));

    portal_->press("open-menu");
    QTRY_COMPARE(presses, 1);
    portal_->press("another-shortcut"); // not ours
    QTest::qWait(100);
    QCOMPARE(presses, 1);

    // Another combination: the old session goes, a new one is bound.
    registrar->set(QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_M));
    QTRY_COMPARE(portal_->trigger, QString("SHIFT+LOGO+m"));
    QTRY_VERIFY(portal_->calls.contains("Close"));
    QTRY_COMPARE(states.value(states.size() - 1), State::Active);
}

void TestPortalShortcut::a_refused_combination_is_reported() {
    portal_->refuse = true;
    QList<State> states;
    auto registrar = Platform::Xdg::make_bus_portal_registrar(
        {[&states](State state) { states.append(state); }, [] {}});
    QVERIFY(registrar);
    registrar->set(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space));
    QTRY_COMPARE(states.value(states.size() - 1), State::Taken);
    portal_->refuse = false;
}

QTEST_MAIN(TestPortalShortcut)
#include "tst_portal_shortcut.moc"
