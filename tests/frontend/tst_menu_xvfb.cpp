// The menu window under a real X server with real input (xdotool), started
// with the welcome window open: the first click, the keys, focus, hover,
// the filter, the shortcuts and the categories in the tree.

#include "MenuXvfb.h"

using namespace MenuXvfb;

class TestMenuXvfb : public QObject, public MenuUnderX {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { endMenu(); }
    void cleanup() { closeMenu(); }
    void not_ready_click_opens_nothing_and_takes_no_click();
    void keyboard_follows_the_pane_in_view();
    void hover_is_gone_when_the_menu_opens_again();
    void tab_focus_is_visible();
    void typing_filters_the_menu();
    void shortcuts_drive_the_menu();
    void first_key_goes_where_it_names_data();
    void first_key_goes_where_it_names();
    void right_opens_the_last_category_into_view();
    void limit_one_expanded_category_holds_for_those_open();
};

void TestMenuXvfb::initTestCase() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    // A start with the welcome window: the back end is not ready until it is closed.
    startMenu({"--welcome"});
}

void TestMenuXvfb::not_ready_click_opens_nothing_and_takes_no_click() {
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Ombrix for Mac").isEmpty(), 20000); // welcome
    const QString welcome = visible_windows("Ombrix for Mac").first();

    // A click on the icon: no menu, no ghost of one.
    const QPoint button = default_button_of(welcome);
    QVERIFY(!button.isNull());
    click_at(icon());
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    QVERIFY(!window_->isVisible());
    QVERIFY(visible_windows("Ombrix").isEmpty());

    // A note said why nothing opened, and that the menu opens once Ombrix is set up.
    QVERIFY(extra_->note() && extra_->note()->isVisible());
    QVERIFY(extra_->opensWhenReady());

    // One click on Continue is enough: nothing took it. And the menu opens
    // then, as the note said, with no further click.
    click_at(button);
    QTRY_VERIFY_WITH_TIMEOUT(visible_windows("Ombrix for Mac").isEmpty(), 10000);
    // Continue starts the first build of the catalogue and its icons, which
    // on a busy machine takes longer than a window takes to show.
    QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 60000);
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_COMPARE(visible_windows("Ombrix").size(), 1);
    QVERIFY(app_->viewModel()->isReady());
    QVERIFY(!extra_->opensWhenReady());
    QTest::qWait(300); // painted
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() +
                                                         "/ombrix-open-when-ready.png");
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());

    // And one click on the icon opens the menu.
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_COMPARE(visible_windows("Ombrix").size(), 1);
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

void TestMenuXvfb::keyboard_follows_the_pane_in_view() {
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    view()->selectMenu(MenuPane::MyApps);

    // Down works at once, without a row hovered first.
    key("Down");
    QTRY_VERIFY(view()->myAppsView()->property("keyboardNavigation").toBool());
    QCOMPARE(view()->myAppsView()->currentIndex().row(), 0);

    // After a click on a selector button, the keys act on that pane.
    click_at(centre_of(view()->selectorButton(MenuPane::AllApps)));
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::AllApps);
    key("Down"); // shows the first row
    QTRY_VERIFY(view()->allAppsView()->property("keyboardNavigation").toBool());
    QCOMPARE(view()->allAppsView()->currentIndex().row(), 0);
    key("Down");
    QTRY_COMPARE(view()->allAppsView()->currentIndex().row(), 1);
    const QString second =
        app_->viewModel()->allAppsMenuData().value(1).name; // "Calculator" on the samples
    key("Return");
    QTRY_VERIFY(!window_->isVisible());
    QTRY_COMPARE(machine_.launches().size(), 1);
    QVERIFY(machine_.launches().first().contains(second));
}

void TestMenuXvfb::hover_is_gone_when_the_menu_opens_again() {
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    view()->selectMenu(MenuPane::AllApps);
    QListView* list = view()->allAppsView();
    const QRect third = list->visualRect(list->model()->index(2, 0));
    const QPoint row_point(third.left() + 3, third.center().y());
    const auto highlighted = [list, row_point] {
        return list->viewport()->grab().toImage().pixelColor(row_point) == Styles::accent();
    };
    move_to(list->viewport()->mapToGlobal(third.center()));
    QTRY_VERIFY(highlighted());
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
    move_to(QPoint(20, 700)); // far from where the menu opens
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCoreApplication::processEvents();
    QVERIFY(!highlighted());
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

void TestMenuXvfb::tab_focus_is_visible() {
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QWidget* list = view()->currentPane()->focusWidget();
    QVERIFY(list && list->hasFocus());
    // Pixels of the accent colour: the focus shows as a ring in it.
    const auto ring = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixelColor(x, y) == Styles::accent() ? 1 : 0;
            }
        }
        return count;
    };
    // Every control the keyboard reaches shows that it has the focus.
    QList<QWidget*> reached;
    for (int i = 0; i < 6; ++i) {
        key("Tab");
        QTRY_VERIFY(QApplication::focusWidget() != (reached.isEmpty() ? list : reached.last()));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && window_->isAncestorOf(focused));
        if (focused == list) {
            break;
        }
        QVERIFY2(ring(focused) > 20, focused->metaObject()->className());
        reached.append(focused);
    }
    QVERIFY(reached.contains(static_cast<QWidget*>(view()->organizeButton())));
    QVERIFY(reached.contains(static_cast<QWidget*>(view()->selectorButton(MenuPane::AllApps))));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    for (QWidget* control : reached) {
        QCOMPARE(ring(control), 0); // without the focus, no ring
    }
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

// Typing with the menu open filters All Apps in place of the pane: real
// keys through the X server.
void TestMenuXvfb::typing_filters_the_menu() {
    const auto names = [this] {
        QStringList shown;
        QAbstractItemModel* model = view()->filterView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            shown.append(model->index(row, 0).data(Qt::DisplayRole).toString());
        }
        return shown;
    };
    const auto current = [this] {
        return view()->filterView()->currentIndex().data(Qt::DisplayRole).toString();
    };
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    view()->selectMenu(MenuPane::MyApps);
    QVERIFY(!view()->filterField()->isVisible());

    xdotool({"type", "--delay", "30", "cal"});
    QTRY_COMPARE(view()->filterField()->text(), QString("cal"));
    QVERIFY(view()->filterField()->isVisible());
    QVERIFY(view()->filterView()->isVisible());
    QTRY_COMPARE(names(), QStringList({"Calculator", "Calendar"}));
    QCOMPARE(current(), QString("Calculator"));
    // The current match is drawn as the keyboard's row.
    QListView* results = view()->filterView();
    const QRect first = results->visualRect(results->model()->index(0, 0));
    const QPoint in_row(first.left() + 3, first.center().y());
    QTRY_COMPARE(results->viewport()->grab().toImage().pixelColor(in_row), Styles::accent());
    QTest::qWait(300); // painted
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() + "/ombrix-filter.png");
    key("Down");
    QTRY_COMPARE(current(), QString("Calendar"));
    key("Up");
    QTRY_COMPARE(current(), QString("Calculator"));

    // Backspace edits; Escape empties the field and gives the pane back.
    key("BackSpace");
    QTRY_COMPARE(view()->filterField()->text(), QString("ca"));
    // Every app whose name holds "ca" (the samples' names are plain ASCII),
    // those starting with it first; then the ones with the letters apart.
    QStringList holding;
    for (const TreeItem& app : app_->viewModel()->allAppsMenuData()) {
        if (app.name.contains("ca", Qt::CaseInsensitive)) {
            holding.append(app.name);
        }
    }
    QTRY_COMPARE(names().mid(0, 2), QStringList({"Calculator", "Calendar"}));
    const QStringList shown = names();
    for (const QString& name : std::as_const(holding)) {
        QVERIFY2(shown.contains(name), qPrintable(name));
    }
    key("Escape");
    QTRY_VERIFY(!view()->filterField()->isVisible());
    QVERIFY(window_->isVisible());
    QCOMPARE(view()->selectedMenu(), MenuPane::MyApps);
    QTRY_VERIFY(view()->currentPane()->isVisible());
    QTRY_VERIFY(view()->myAppsView()->hasFocus()); // the keys act on the pane again

    // An app hidden from the menus (Migration Assistant, by the delivered
    // defaults) is not in All Apps, but the filter finds it, marked, as the
    // search window does.
    const auto in_all_apps = [this](const QString& name) {
        for (const TreeItem& app : app_->viewModel()->allAppsMenuData()) {
            if (app.name == name) {
                return true;
            }
        }
        return false;
    };
    QVERIFY(!in_all_apps("Migration Assistant"));
    xdotool({"type", "--delay", "30", "migra"});
    QTRY_COMPARE(names(), QStringList({"Migration Assistant"}));
    QVERIFY(view()
                ->filterView()
                ->model()
                ->index(0, 0)
                .data(MenuRoles::Item)
                .value<TreeItem>()
                .isHidden);
    key("Escape");
    QTRY_VERIFY(!view()->filterField()->isVisible());
    QTRY_VERIFY(view()->currentPane()->isVisible());

    // Nothing found: said so; Return launches nothing.
    const int launches = machine_.launches().size();
    xdotool({"type", "--delay", "30", "zqx"});
    QTRY_VERIFY(view()->noMatchLabel()->isVisible());
    QCOMPARE(view()->noMatchLabel()->text(), QString("No apps match"));
    // Return, then Escape (the keys come in order): once the filter has
    // ended, Return has been taken, and a launch would have closed the menu.
    key("Return");
    key("Escape");
    QTRY_VERIFY(!view()->filterField()->isVisible());
    QVERIFY(window_->isVisible());
    QCOMPARE(machine_.launches().size(), launches);

    // The second Escape closes the menu.
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());

    // Return launches the current match and closes the menu.
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(!view()->filterField()->isVisible()); // a new opening starts on the pane
    xdotool({"type", "--delay", "30", "calc"});
    QTRY_COMPARE(current(), QString("Calculator"));
    key("Return");
    QTRY_VERIFY(!window_->isVisible());
    QTRY_COMPARE(machine_.launches().size(), launches + 1);
    QVERIFY(machine_.launches().last().contains("Calculator"));
}

// The shortcuts, pressed as a user presses them (Ctrl here, the Command key
// on macOS), and where the menu shows them.
void TestMenuXvfb::shortcuts_drive_the_menu() {
    const auto open_menu = [this] {
        click_at(icon());
        QTRY_VERIFY(window_->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    };
    open_menu();
    QCOMPARE(view()->selectorButton(MenuPane::AllApps)->toolTip(), QString("All Apps (Ctrl+3)"));
    QCOMPARE(view()->searchButton()->toolTip(), QString("Search (Ctrl+F)"));

    // The panes, remembered as a click remembers them.
    key("ctrl+3");
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::AllApps);
    QCOMPARE(UserDefaults::lastMenu().value_or(-1), 2);
    key("ctrl+2");
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::Recent);
    key("ctrl+1");
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::MyApps);
    QCOMPARE(UserDefaults::lastMenu().value_or(-1), 0);

    // Right and Left open and close the keyboard's category.
    QTreeView* tree = view()->myAppsView();
    QModelIndex category;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        if (tree->model()->index(row, 0).data(MenuRoles::IsCategory).toBool()) {
            category = tree->model()->index(row, 0);
            break;
        }
    }
    QVERIFY(category.isValid());
    const QString name = category.data(MenuRoles::Key).toString();
    app_->viewModel()->setExpanded(name, false);
    tree->setFocus();
    tree->setCurrentIndex(category);
    key("Right");
    QTRY_VERIFY(app_->viewModel()->expandedAppCats().value(name));
    key("Left");
    QTRY_VERIFY(!app_->viewModel()->expandedAppCats().value(name));

    // The control menu shows the shortcuts of its entries.
    QStringList shown;
    ContextMenus::fillControlMenu(view()->controlMenu(), app_->viewModel(), {});
    for (QAction* action : view()->controlMenu()->actions()) {
        if (!action->shortcut().isEmpty()) {
            shown.append(action->text() + " " + action->shortcut().toString());
        }
    }
    QCOMPARE(shown, QStringList({"Settings… Ctrl+,", "Quit Ctrl+Q"}));

    // Ctrl+F opens the search window as the Search button does.
    key("ctrl+f");
    QTRY_VERIFY(!window_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("search").isEmpty(), 10000);
    xdotool({"windowfocus", "--sync", visible_windows("search").first()});
    key("Escape");
    QTRY_VERIFY(visible_windows("search").isEmpty());

    // Ctrl+, opens the settings pane.
    open_menu();
    key("ctrl+comma");
    QTRY_VERIFY(!window_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Settings").isEmpty(), 10000);
    xdotool({"windowfocus", "--sync", visible_windows("Settings").first()});
    key("Escape");
    QTRY_VERIFY(visible_windows("Settings").isEmpty());

    // Ctrl+Q quits as the control menu's Quit does.
    open_menu();
    QSignalSpy quit(window_.get(), &MenuWindow::quitRequested);
    key("ctrl+q");
    QTRY_COMPARE(quit.size(), 1);
    QTRY_VERIFY(!window_->isVisible());
}

// Home, End and the page keys go where they name from the first key on: End
// is the last row, a page key a page further (the first arrow only shows
// where the keyboard is).
void TestMenuXvfb::first_key_goes_where_it_names_data() {
    QTest::addColumn<QString>("pressed");
    QTest::newRow("End") << "End";
    QTest::newRow("PageDown") << "Next";
    QTest::newRow("Home") << "Home";
}

void TestMenuXvfb::first_key_goes_where_it_names() {
    QFETCH(QString, pressed);
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    click_at(centre_of(view()->selectorButton(MenuPane::AllApps)));
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::AllApps);
    QListView* list = view()->allAppsView();
    QTRY_VERIFY(list->hasFocus());
    // The keys below go where the X server has its focus: the menu window,
    // not one the back end closed a moment ago.
    QTRY_COMPARE(xdotool({"getwindowfocus"}).toULongLong(), quint64(window_->winId()));
    QVERIFY(!list->property("keyboardNavigation").toBool()); // this is the first key
    // As at the first visit of All Apps: no row is the keyboard's yet.
    list->setCurrentIndex(QModelIndex());
    list->scrollToTop();
    const int rows = list->model()->rowCount();
    const int from = 0;
    const int page =
        list->viewport()->height() / list->visualRect(list->model()->index(0, 0)).height();
    QVERIFY2(rows > from + page + 2,
             qPrintable(QString("%1 rows, a page of %2").arg(rows).arg(page)));

    key(pressed);
    QTRY_VERIFY(list->property("keyboardNavigation").toBool());
    const int row = list->currentIndex().row();
    if (pressed == "End") {
        QTRY_COMPARE(list->currentIndex().row(), rows - 1);
    } else if (pressed == "Home") {
        QTRY_COMPARE(list->currentIndex().row(), 0);
    } else {
        QTRY_VERIFY2(
            list->currentIndex().row() >= from + page - 2,
            qPrintable(QString("row %1 from %2, a page of %3").arg(row).arg(from).arg(page)));
    }
    // The keyboard's row is in view.
    QTRY_VERIFY(in_view(list, list->currentIndex()));
    QTest::qWait(300); // painted
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() + "/ombrix-first-key-" +
                                                         pressed + ".png");
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

// Right on the last category the pane shows opens it and scrolls its apps
// into view (they would open below the pane's edge).
void TestMenuXvfb::right_opens_the_last_category_into_view() {
    OmbrixViewModel* vm = app_->viewModel();
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    key("ctrl+1");
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::MyApps);
    QTreeView* tree = view()->myAppsView();
    // Every category open but the last one with apps, which the pane shows
    // as its last row.
    QModelIndex target;
    for (const QModelIndex& index : category_rows(tree)) {
        if (tree->model()->rowCount(index) > 1) {
            target = index;
        }
    }
    QVERIFY(target.isValid());
    const QString name = target.data(MenuRoles::Key).toString();
    for (const QModelIndex& index : category_rows(tree)) {
        vm->setExpanded(index.data(MenuRoles::Key).toString(), index != target);
    }
    QTRY_VERIFY(!tree->isExpanded(target));
    tree->setCurrentIndex(target);
    tree->scrollTo(target, QAbstractItemView::PositionAtBottom);
    const QRect before = tree->visualRect(target);
    QVERIFY2(before.top() >= 0 && before.center().y() < tree->viewport()->height(),
             qPrintable(QString("category at %1, pane %2 high")
                            .arg(before.top())
                            .arg(tree->viewport()->height())));
    QVERIFY2(before.bottom() + before.height() > tree->viewport()->height(),
             "the category is the last row shown");

    key("Right");
    QTRY_VERIFY(tree->isExpanded(target));
    QVERIFY(vm->expandedAppCats().value(name));
    const QModelIndex last_app =
        tree->model()->index(tree->model()->rowCount(target) - 1, 0, target);
    QTRY_VERIFY2(in_view(tree, last_app), qPrintable(QString("last app at %1, pane %2 high")
                                                         .arg(tree->visualRect(last_app).top())
                                                         .arg(tree->viewport()->height())));
    QVERIFY(in_view(tree, target));
    QTest::qWait(300); // painted
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() +
                                                         "/ombrix-right-into-view.png");
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

// "Limit one expanded category" turned on while two are open: the next
// opening shows one, the one opened last.
void TestMenuXvfb::limit_one_expanded_category_holds_for_those_open() {
    OmbrixViewModel* vm = app_->viewModel();
    const auto set_limit = [this](bool on) {
        QVariantMap prefs = machine_.prefs();
        QVERIFY(!prefs.isEmpty());
        prefs.insert("OneExpAppCat", on);
        write_file(machine_.prefsPath(), PropertyList::to_xml(prefs));
    };
    set_limit(false);
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(!vm->effectivePrefs().oneExpAppCat);
    key("ctrl+1");
    QTRY_COMPARE(view()->selectedMenu(), MenuPane::MyApps);
    QTreeView* tree = view()->myAppsView();
    QList<QModelIndex> categories = category_rows(tree);
    QVERIFY(categories.size() >= 3);
    for (const QModelIndex& index : categories) {
        vm->setExpanded(index.data(MenuRoles::Key).toString(), false);
    }
    // Two opened with the keyboard, the second one last.
    for (const int row : {0, 1}) {
        QModelIndex category = category_rows(tree).at(row);
        tree->setCurrentIndex(category);
        key("Right");
        QTRY_VERIFY(tree->isExpanded(category_rows(tree).at(row)));
    }
    const QString second = category_rows(tree).at(1).data(MenuRoles::Key).toString();
    const auto open = [tree] {
        QStringList names;
        for (const QModelIndex& index : category_rows(tree)) {
            if (tree->isExpanded(index)) {
                names.append(index.data(MenuRoles::Key).toString());
            }
        }
        return names;
    };
    QCOMPARE(open().size(), 2);
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());

    set_limit(true);
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(vm->effectivePrefs().oneExpAppCat);
    QCOMPARE(view()->selectedMenu(), MenuPane::MyApps);
    QTRY_COMPARE(open(), QStringList({second}));
    QCOMPARE(vm->expandedAppCats().values().count(true), 1);
    QTest::qWait(300); // painted
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() +
                                                         "/ombrix-one-expanded.png");
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
    set_limit(false);
}

QTEST_MAIN(TestMenuXvfb)
#include "tst_menu_xvfb.moc"
