// The real ombrixsrv killed (SIGKILL) right after it answered: every change
// the front end was told about is there after the restart, and menu.dat is
// whole.

#include "BackEndProcess.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <csignal>
#include <memory>

using namespace BackEndProcess;

class TestBackendCrash : public QObject {
    Q_OBJECT
private slots:
    void answered_changes_survive_a_kill();
};

namespace {

struct Seen {
    QSet<QString> pinned;
    QHash<QString, QSet<QString>> members; // category -> app names
};

Seen my_apps(Client& client) {
    const QJsonObject mine = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    Seen seen;
    const QStringList pinned = names(mine.value("pinnedapps"));
    seen.pinned = QSet<QString>(pinned.cbegin(), pinned.cend());
    const QJsonObject categories = mine.value("appcatapps").toObject();
    for (auto it = categories.begin(); it != categories.end(); ++it) {
        const QStringList apps = names(it.value());
        seen.members.insert(it.key(), QSet<QString>(apps.cbegin(), apps.cend()));
    }
    return seen;
}

QByteArray request(const char* id, const QString& appkey, const QString& category = {}) {
    QJsonObject body{{"id", id}, {"appkey", appkey}};
    if (!category.isEmpty()) {
        body.insert("appcat", category);
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

// Each cycle toggles a pin (no answer) and a category membership (answered,
// after the pin: answers keep the order of the requests), kills the back
// end the moment the answer is read, and starts it again.
void TestBackendCrash::answered_changes_survive_a_kill() {
    constexpr int CYCLES = 40;
    BackEnd backend;
    auto connection = std::make_unique<Client>(backend.port());
    QVERIFY(backend.startSeeded(*connection));
    QVERIFY(settled(*connection));
    Client* client = connection.get();
    const QJsonArray all = client->request(R"({"id": "get-allapps-menu-data"})").toArray();
    const QStringList apps = {"Safari", "Calculator", "Slack", "Notes", "Font Book"};
    const QStringList categories = {"Utilities", "Internet", "Productivity"};
    QHash<QString, QString> key_of;
    for (const QString& name : apps) {
        key_of.insert(name, find_app(all, name).value("appkey").toString());
        QVERIFY2(!key_of.value(name).isEmpty(), qPrintable(name));
    }
    Seen expected = my_apps(*client);

    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        const QString app = apps[cycle % apps.size()];
        const QString category = categories[cycle % categories.size()];
        client->send(request("toggle-pin-app", key_of[app]));
        const QJsonObject answer =
            client->request(request("toggle-set-appcat", key_of[app], category)).toObject();
        QVERIFY2(answer.contains("isset"), qPrintable(QString("cycle %1").arg(cycle)));
        ::kill(static_cast<pid_t>(backend.process.processId()), SIGKILL);

        if (expected.pinned.contains(app)) {
            expected.pinned.remove(app);
        } else {
            expected.pinned.insert(app);
        }
        QSet<QString>& members = expected.members[category];
        QCOMPARE(answer.value("isset").toBool(), !members.contains(app));
        if (members.contains(app)) {
            members.remove(app);
        } else {
            members.insert(app);
        }

        QVERIFY(backend.process.waitForFinished(10000));
        QFile::remove(backend.appdata("ipc.token")); // the next start writes its own
        connection = std::make_unique<Client>(backend.port());
        client = connection.get();
        QVERIFY(backend.startSeeded(*client));
        const Seen seen = my_apps(*client);
        QVERIFY2(seen.pinned == expected.pinned,
                 qPrintable(QString("cycle %1: pinned %2, expected %3")
                                .arg(cycle)
                                .arg(QStringList(seen.pinned.values()).join(", "),
                                     QStringList(expected.pinned.values()).join(", "))));
        QVERIFY2(
            seen.members.value(category) == members,
            qPrintable(
                QString("cycle %1: %2 holds %3")
                    .arg(cycle)
                    .arg(category, QStringList(seen.members.value(category).values()).join(", "))));
    }
    // menu.dat is whole and, once the back end ends normally, holds it all.
    client->send(R"({"id": "quit"})");
    QVERIFY(backend.process.waitForFinished(10000));
    const QJsonDocument stored = QJsonDocument::fromJson(read_file(backend.appdata("menu.dat")));
    QVERIFY(stored.isObject());
    const QJsonArray pinned = stored.object().value("pinned_apps").toArray();
    for (const QString& app : apps) {
        QVERIFY2(pinned.contains(key_of[app]) == expected.pinned.contains(app), qPrintable(app));
    }
    QCOMPARE(QFileInfo::exists(backend.appdata("menu.journal")) &&
                 QFileInfo(backend.appdata("menu.journal")).size() > 0,
             false); // all of it folded into menu.dat
}

QTEST_GUILESS_MAIN(TestBackendCrash)
#include "tst_backend_crash.moc"
