#pragma once

// The menu under a real X server with real input (xdotool): the menu-bar
// icon, the menu window and the real back end, as a user meets them; what
// the tests of the menu under Xvfb share. The test that uses it defines
// OMBRIXSRV.

#include "RealInput.h"
#include "TestSupport.h"
#include "app/OmbrixApp.h"
#include "model/UserDefaults.h"
#include "plist/PropertyList.h"
#include "views/AppListModel.h"
#include "views/ContextMenus.h"
#include "views/MenuBarExtra.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"
#include "views/Styles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace MenuXvfb {

using namespace RealInput;
using namespace TestSupport;

inline QPoint centre_of(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// The row shows in its view: all of it, give or take a pixel the view's
// scrolling leaves at an edge.
inline bool in_view(const QAbstractItemView* view, const QModelIndex& index) {
    const QRect row = view->visualRect(index);
    return row.isValid() && row.top() >= -1 && row.bottom() <= view->viewport()->height();
}

// The middle of the window's default button: the rows that hold the
// longest runs of the accent colour (a filled button, not a link or a
// picture) in the window's lower half.
inline QPoint default_button_of(const QString& window_id) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(window_id.toULongLong()).toImage();
    const auto accent = [](const QColor& c) {
        return c.blue() > 180 && c.red() < 130 && c.green() < 190;
    };
    int best = 0;
    QList<QRect> runs; // the longest run of each row
    for (int y = image.height() / 2; y < image.height(); ++y) {
        QRect longest;
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool in = x < image.width() && accent(image.pixelColor(x, y));
            if (in && start < 0) {
                start = x;
            } else if (!in && start >= 0) {
                if (x - start > longest.width()) {
                    longest = QRect(start, y, x - start, 1);
                }
                start = -1;
            }
        }
        runs.append(longest);
        best = std::max(best, longest.width());
    }
    QRect button;
    for (const QRect& run : runs) {
        if (best > 40 && run.width() >= best * 3 / 4) {
            button = button.united(run);
        }
    }
    return button.isEmpty() ? QPoint() : window_geometry(window_id).topLeft() + button.center();
}

// The category of My Apps with that name, as the menu has it now.
inline const TreeItem* my_category(const OmbrixViewModel* vm, const QString& name) {
    for (const TreeItem& item : vm->myAppsTreeData()) {
        if (item.isAppCategory() && item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

inline QStringList app_names(const TreeItem* category) {
    QStringList names;
    for (const TreeItem& app :
         category ? category->children.value_or(QList<TreeItem>{}) : QList<TreeItem>{}) {
        names.append(app.name);
    }
    return names;
}

// Gives the back end's window of that title the keyboard. A window raised
// again (the organizer asked for while open) may be unmapped for a moment:
// it is waited for, up to five seconds.
inline QString focus_window(const QString& title) {
    QStringList found = visible_windows(title);
    QElapsedTimer timer;
    timer.start();
    while (found.isEmpty() && timer.elapsed() < 5000) {
        QTest::qWait(50);
        found = visible_windows(title);
    }
    if (found.isEmpty()) {
        return {};
    }
    xdotool({"windowfocus", "--sync", found.first()});
    return found.first();
}

// Where the organizer's toolbar shows its checked pane, as the X server has
// the window: the middle of the pixels in the checked text colour, as a
// share of the window's width (0.5 is the middle button); -1 when none.
inline double checked_pane_at(const QString& window_id) {
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(window_id.toULongLong()).toImage();
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < std::min(54, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() > 70 && c.green() < 130) {
                sum += x;
                ++count;
            }
        }
    }
    return count == 0 ? -1.0 : double(sum) / double(count) / image.width();
}

// The category rows of My Apps as the tree shows them.
inline QList<QModelIndex> category_rows(QTreeView* tree) {
    QList<QModelIndex> rows;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex index = tree->model()->index(row, 0);
        if (index.data(MenuRoles::IsCategory).toBool()) {
            rows.append(index);
        }
    }
    return rows;
}

// The menu-bar icon, the menu window and a back end of their own on a
// machine of their own, this test process on it. A test class under Xvfb
// derives from it and calls these from its initTestCase, cleanupTestCase
// and cleanup.
class MenuUnderX {
protected:
    // Starts the back end with these options and builds the icon and the
    // window; the caller skips the test first where there is no X server.
    // before_start runs once the test process is on the machine.
    void startMenu(const QStringList& backend_arguments,
                   const std::function<void()>& before_start = {}) {
        machine_.enter();
        if (before_start) {
            before_start(); // the machine's settings, changed for this test
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        app_ = std::make_unique<OmbrixApp>();
        QVERIFY(!app_->startBackEnd(OMBRIXSRV, backend_arguments).has_value());
        window_ = std::make_unique<MenuWindow>(app_->viewModel());
        extra_ = std::make_unique<MenuBarExtra>(app_->viewModel(), window_.get());
        QVERIFY(extra_->standIn());
        QVERIFY(QTest::qWaitForWindowExposed(extra_->standIn()));
    }
    void endMenu() {
        if (app_) {
            window_->close();
            app_->viewModel()->sendMessage("{\"id\": \"quit\"}");
        }
    }
    void closeMenu() {
        // A test that failed half-way leaves the next one a closed menu.
        if (window_ && window_->isVisible()) {
            window_->close();
            QTRY_VERIFY(visible_windows("Ombrix").isEmpty());
        }
    }

    OmbrixView* view() { return window_->view(); }
    QPoint icon() { return centre_of(extra_->standIn()); }

    TestMachine machine_;
    QTemporaryDir settings_;
    std::unique_ptr<OmbrixApp> app_;
    std::unique_ptr<MenuWindow> window_;
    std::unique_ptr<MenuBarExtra> extra_;
};

} // namespace MenuXvfb
