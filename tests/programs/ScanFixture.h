#pragma once

// What the tests of the scan share: a Mac of their own (a home folder, the
// application folders under a system root, a fake sips) and the keys of the
// apps the delivered defaults know.

#include "BackEndSupport.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "platform/Paths.h"
#include "plist/PropertyList.h"
#include "programs/Catalogue.h"
#include "programs/IconBuild.h"
#include "programs/Icons.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScanFixture {

using namespace TestSupport;

inline const QString SAFARI = "Safari#com.apple.Safari";
inline const QString MAIL = "Mail#com.apple.mail";
inline const QString TERMINAL = "Terminal#com.apple.Terminal";
inline const QString CHESS = "Chess#com.apple.Chess";
inline const QString CALENDAR = "Calendar#com.apple.iCal";
inline const QString MIGRATION = "Migration+Assistant#com.apple.MigrationAssistant";

inline QVariantMap plist(const QString& id, const QString& name) {
    return {{"CFBundleIdentifier", id}, {"CFBundleName", name}};
}

inline double stored_timestamp() {
    return Prefs::get(PrefsFile::read(), Prefs::APP_FOLDER_LAST_MOD_TS);
}

inline void store_timestamp(double value) {
    PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, value);
}

// The machine of each case: a test class derives from it and calls these
// from its init and cleanup.
class AppFolders {
protected:
    void setUpFolders() {
        home_ = std::make_unique<BackEndHome>();
        root_ = std::make_unique<QTemporaryDir>();
        QDir().mkpath(apps());
        QDir().mkpath(system_apps());
        root_env_ = std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", root_->path().toUtf8());
        tools_ = std::make_unique<QTemporaryDir>();
        tools_env_ = std::make_unique<ScopedEnv>("OMBRIX_TOOLS_DIR", tools_->path().toUtf8());
        write_fake_tool(tools_->path(), "sips", ": > \"$9\"\nexit 0\n");
        Translation::init(Paths::catalogues(), "en_US");
        capture_stdout([] { Application::init(); });
        Programs::reset();
    }
    void tearDownFolders() {
        Programs::reset();
        Translation::reset();
        tools_env_.reset();
        tools_.reset();
        root_env_.reset();
        root_.reset();
        home_.reset();
    }

    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScopedEnv> root_env_;
    std::unique_ptr<QTemporaryDir> tools_;
    std::unique_ptr<ScopedEnv> tools_env_;

    QString apps() const { return root_->path() + "/Applications"; }
    QString system_apps() const { return root_->path() + "/System/Applications"; }

    // A Mac with a few of the apps the delivered defaults know.
    void install_usual_apps() {
        make_bundle(apps(), "Safari", plist("com.apple.Safari", "Safari"));
        make_bundle(system_apps(), "Mail", plist("com.apple.mail", "Mail"), true);
        make_bundle(system_apps() + "/Utilities", "Terminal",
                    plist("com.apple.Terminal", "Terminal"));
        make_bundle(system_apps() + "/Utilities", "Migration Assistant",
                    plist("com.apple.MigrationAssistant", "Migration Assistant"));
        make_bundle(apps(), "My Tool", {});
    }
};

} // namespace ScanFixture
