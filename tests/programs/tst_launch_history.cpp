// What the matching learns from use: launches kept in launches.dat, scored
// by how recent they are, bounded, read leniently, forgotten on request.

#include "BackEndSupport.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "programs/Catalogue.h"
#include "programs/LaunchHistory.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

using namespace TestSupport;
using namespace Programs;

namespace {

constexpr time_t NOW = 1798761600; // 2027-01-01
constexpr time_t DAY = 24 * 60 * 60;

void write_history(const QByteArray& content) {
    QDir().mkpath(Paths::appdata());
    QFile file(LaunchHistory::file_path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray history(const QJsonObject& apps, int format = 1) {
    return QJsonDocument(QJsonObject{{"format", format}, {"apps", apps}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestLaunchHistory : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
private slots:
    void init() {
        home_ = std::make_unique<BackEndHome>();
        Programs::reset();
    }
    void cleanup() {
        Programs::reset();
        home_.reset();
    }

    // Recent launches count for more; what is recorded is on the disk at
    // once, and the next process reads the same.
    void launches_count_by_how_recent_they_are() {
        LaunchHistory::record("Notes#n", NOW - 2 * 60 * 60); // 100
        LaunchHistory::record("Notes#n", NOW - 3 * DAY);     // 70
        LaunchHistory::record("Keynote#k", NOW - 20 * DAY);  // 50
        LaunchHistory::record("Keynote#k", NOW - 60 * DAY);  // 30
        LaunchHistory::record("Keynote#k", NOW - 400 * DAY); // 10
        QCOMPARE(LaunchHistory::score("Notes#n", NOW), 170.0);
        QCOMPARE(LaunchHistory::score("Keynote#k", NOW), 90.0);
        QCOMPARE(LaunchHistory::score("Maps#m", NOW), 0.0);
        LaunchHistory::reset(); // as a new process
        QCOMPARE(LaunchHistory::score("Notes#n", NOW), 170.0);
        QCOMPARE(LaunchHistory::scores(NOW).size(), 2);
    }

    // An app keeps its last ten launches.
    void an_app_keeps_its_last_launches() {
        for (int i = 0; i < 15; ++i) {
            LaunchHistory::record("Notes#n", NOW - (200 - i) * DAY); // ten of them count 10 each
        }
        LaunchHistory::record("Notes#n", NOW);
        QCOMPARE(LaunchHistory::score("Notes#n", NOW), 100.0 + 9 * 10.0);
    }

    // Bad content costs what it holds, never the rest, and the next launch
    // writes a sound file.
    void bad_content_is_ignored_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("notes"); // the score Notes keeps from the file
        const double t = static_cast<double>(NOW - 60);
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("not JSON") << QByteArray("{\"format\": 1, \"apps\": {") << 0.0;
        QTest::newRow("an array") << QByteArray("[1, 2, 3]") << 0.0;
        QTest::newRow("another format") << history({{"Notes#n", QJsonArray{t}}}, 2) << 0.0;
        QTest::newRow("apps not an object")
            << QByteArray("{\"format\": 1, \"apps\": [\"Notes#n\"]}") << 0.0;
        QTest::newRow("wrong types beside good entries")
            << history({{"Notes#n", QJsonArray{t, "yesterday", QJsonArray{t}, true, t}},
                        {"Maps#m", "often"},
                        {"Mail#x", QJsonObject{{"t", t}}},
                        {"", QJsonArray{t}}})
            << 200.0;
        QTest::newRow("times out of range")
            << history({{"Notes#n", QJsonArray{-5.0, 1e300, 0.0, t}}}) << 100.0;
        QTest::newRow("too long a file")
            << history({{"Notes#n", QJsonArray{t}}}) + QByteArray(5 * 1024 * 1024, ' ') << 0.0;
    }
    void bad_content_is_ignored() {
        QFETCH(QByteArray, content);
        QFETCH(double, notes);
        write_history(content);
        QCOMPARE(LaunchHistory::score("Notes#n", NOW), notes);
        QCOMPARE(LaunchHistory::score("Maps#m", NOW), 0.0);
        LaunchHistory::record("Mail#x", NOW);
        LaunchHistory::reset();
        QCOMPARE(LaunchHistory::score("Mail#x", NOW), 100.0);
        QCOMPARE(LaunchHistory::score("Notes#n", NOW), notes);
    }

    // A file of more apps than are kept is read up to the limit, and a
    // launch keeps the count there, the app launched longest ago going.
    void at_most_so_many_apps() {
        QJsonObject apps;
        for (int i = 0; i < LaunchHistory::MAX_APPS + 100; ++i) {
            apps.insert(QString("App%1#a").arg(i, 5, 10, QChar('0')),
                        QJsonArray{static_cast<double>(NOW - DAY - i)});
        }
        write_history(history(apps));
        QCOMPARE(LaunchHistory::scores(NOW).size(), LaunchHistory::MAX_APPS);
        LaunchHistory::record("New#n", NOW);
        QCOMPARE(LaunchHistory::scores(NOW).size(), LaunchHistory::MAX_APPS);
        QCOMPARE(LaunchHistory::score("New#n", NOW), 100.0);
        LaunchHistory::reset();
        QCOMPARE(LaunchHistory::scores(NOW).size(), LaunchHistory::MAX_APPS);
    }

    // Learning off: nothing is noted; forgetting removes the file.
    void learning_off_notes_nothing_and_forgets() {
        LaunchHistory::record("Notes#n", NOW);
        QVERIFY(QFileInfo::exists(LaunchHistory::file_path()));
        QVariantMap prefs = PrefsFile::read();
        prefs.insert("LearnFromLaunches", false);
        PrefsFile::write(prefs);
        QVERIFY(!LaunchHistory::learning());
        LaunchHistory::forget();
        QVERIFY(!QFileInfo::exists(LaunchHistory::file_path()));
        LaunchHistory::record("Notes#n", NOW);
        QCOMPARE(LaunchHistory::score("Notes#n", NOW), 0.0);
        QVERIFY(!QFileInfo::exists(LaunchHistory::file_path()));
        QCOMPARE(QJsonDocument::fromJson(LaunchHistory::scores_json()).object(), QJsonObject());
    }
};

QTEST_GUILESS_MAIN(TestLaunchHistory)
#include "tst_launch_history.moc"
