/*
 * Shows a frameless search window: a text field, and under it either a list of matching apps or a
 * note that none match. A change of text goes through the callback given to AppSearchBoxFrame into
 * search(), which asks finder_ for matches and rebuilds the rows. A click or Return ends in
 * launchRow(), which hands the app's key to the controller and closes the dialog. The event filter
 * lets the arrow keys move the current row while the focus stays in the field.
 */
#include "dialogs/SearchAppDlg.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "dialogs/DialogController.h"
#include "dialogs/FileIcon.h"
#include "dialogs/MatchedLetters.h"
#include "dialogs/Visual.h"
#include "namematch/NameMatch.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "translation/Translation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Hidden column that carries the app key of a row; launchRow() reads it back from there.
constexpr int KEY_COLUMN = 1;

QString border_colour() {
    return Visual::is_dark() ? QStringLiteral("#15141a") : QStringLiteral("#b1b1b1");
}

} // namespace

AppSearchBoxFrame::AppSearchBoxFrame(std::function<void(const QString&)> search, QWidget* parent)
    : QFrame(parent) {
    setObjectName("AppSearchBoxFrame");
    setFixedHeight(42); // the field and its border
    field_ = new QLineEdit(this);
    field_->setObjectName("AppSearchBox");
    field_->setFixedHeight(40);
    QFont font = field_->font();
    font.setPixelSize(24);
    field_->setFont(font);
    field_->setPlaceholderText(Translation::text("Search apps"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    connect(field_, &QLineEdit::textChanged, this, std::move(search));
    reloadStyleSheet();
}

QString AppSearchBoxFrame::text() const {
    return field_->text();
}

// The blocker holds back textChanged, so the search callback does not run. Without it, Escape on a
// typed text would enter resetSearch(), then search() with an empty text, then resetSearch() again
// inside the first.
void AppSearchBoxFrame::clear() {
    const QSignalBlocker blocker(field_);
    field_->clear();
}

void AppSearchBoxFrame::setFocus() {
    field_->setFocus();
}

bool AppSearchBoxFrame::hasFocus() const {
    return field_->hasFocus();
}

void AppSearchBoxFrame::setDefaultStyle() {
    active_ = false;
    reloadStyleSheet();
}

void AppSearchBoxFrame::setActiveSearchStyle() {
    active_ = true;
    reloadStyleSheet();
}

// Has to run again whenever active_ or the appearance changes, as both are written into the text.
void AppSearchBoxFrame::reloadStyleSheet() {
    const QString glass = Paths::image(Visual::is_dark() ? QStringLiteral("search-glass-dk.png")
                                                         : QStringLiteral("search-glass.png"));
    // While results show, only the top corners are round: the field joins the list.
    const QString corners = active_ ? QStringLiteral("border-top-left-radius: 8px; "
                                                     "border-top-right-radius: 8px; "
                                                     "border-bottom-left-radius: 0px; "
                                                     "border-bottom-right-radius: 0px;")
                                    : QStringLiteral("border-radius: 8px;");
    // The three-argument arg() fills the markers in one pass, so a "%1" inside the image path
    // would stay as it is. The menu style is appended afterwards and is not searched for markers.
    setStyleSheet(
        QStringLiteral("QFrame#AppSearchBoxFrame { padding-left: 4px; padding-right: 0px; "
                       "border: 1px solid %1; %2 background-color: palette(base); "
                       "background-image: url(\"%3\"); background-position: left center; "
                       "background-origin: content; background-repeat: no-repeat; }\n"
                       "QLineEdit#AppSearchBox { padding-left: 26px; border: none; "
                       "background: transparent; }\n")
            .arg(border_colour(), corners, glass) +
        Visual::get_basic_context_menu_style());
}

// finder_ refers to the controller's record and does not copy it, so that record must outlive the
// dialog.
SearchAppDlg::SearchAppDlg(DialogController* controller, QWidget* parent)
    : QDialog(parent), controller_(controller), finder_(controller->appdata()),
      icons_folder_(Paths::menu_icons()), default_icon_(Programs::get_default_icon_path()) {
    setWindowTitle(QStringLiteral("search"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(dlgwidth, dlgheight);

    // search() uses results_ and no_match_, which are made further down; the field's text must not
    // be changed before they exist.
    box_ = new AppSearchBoxFrame([this](const QString& text) { search(text); }, this);
    box_->field()->installEventFilter(this);

    results_ = new QTreeWidget(this);
    results_->setObjectName("search-results");
    results_->setColumnCount(2);
    results_->setColumnHidden(KEY_COLUMN, true);
    results_->setHeaderHidden(true);
    results_->setIndentation(0);
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setIconSize(QSize(24, 24));
    results_->setFixedHeight(142);
    QFont font = results_->font();
    font.setPixelSize(18);
    results_->setFont(font);
    results_->hide();
    // The current row shows as chosen while the keys stay in the field.
    QPalette palette = results_->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    results_->setPalette(palette);
    results_->installEventFilter(this);
    // The view does not take ownership of a column delegate, so results_ is made its parent to
    // delete it.
    results_->setItemDelegateForColumn(0, new MatchedLetters::Delegate(results_));
    connect(results_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { launchRow(item); });

    // Said where the results would be, as the menu's filter says it.
    no_match_ = new QLabel(Translation::text("No apps match"), this);
    no_match_->setObjectName("search-no-match");
    no_match_->setAlignment(Qt::AlignCenter);
    no_match_->setFixedHeight(48);
    no_match_->setFont(font);
    no_match_->hide();

    // Hidden widgets take no room in the layout, so the list and the note appear in the same place
    // under the field.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(box_);
    layout->addWidget(results_);
    layout->addWidget(no_match_);

    applyStyle();
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { applyStyle(); });
    box_->setFocus();
}

SearchAppDlg::~SearchAppDlg() = default;

// Keeps the icon of an app across searches, so that typing another letter does not set it up
// again.
QIcon SearchAppDlg::appIcon(const QString& appkey) {
    const auto found = appicons_.constFind(appkey);
    if (found != appicons_.cend()) {
        return *found;
    }
    // Looked up and read when a row shows it; the default icon meanwhile.
    const QIcon icon = lazy_app_icon(appkey, icons_folder_, default_icon_);
    appicons_.insert(appkey, icon);
    return icon;
}

// Takes the whole text of the field and deletes the old rows first, so no pointer to a row may be
// kept across a search.
void SearchAppDlg::search(const QString& text) {
    results_->clear();
    if (NameMatch::words(text).isEmpty()) {
        if (text.isEmpty()) {
            resetSearch();
        } else { // only spaces: nothing to look for yet
            results_->hide();
            no_match_->hide();
            box_->setDefaultStyle();
        }
        return;
    }
    const QList<AppMatching::Found> found = finder_.found(text);
    const AppData& data = controller_->appdata();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(found.size());
    for (const AppMatching::Found& app : found) {
        const QString& key = app.appkey;
        const AppEntry* entry = data.appinfo.find(key);
        // A key with no entry in the record gets no row; if no rows remain, the note is shown.
        if (!entry) {
            continue;
        }
        // The new row has no parent; it belongs to nobody but this method until addTopLevelItems()
        // hands it to the tree.
        auto* row =
            new QTreeWidgetItem({AppMatching::row_text(entry->name, finder_.isHidden(key)), key});
        row->setIcon(0, appIcon(key));
        row->setData(0, MatchedLetters::ROLE, MatchedLetters::ranges(app.letters));
        rows.append(row);
    }
    // Nothing found: the field joins the note that says so.
    results_->setVisible(!rows.isEmpty());
    no_match_->setVisible(rows.isEmpty());
    box_->setActiveSearchStyle();
    if (rows.isEmpty()) {
        return;
    }
    // The rows must be in the tree before one can be made current. With the first row current,
    // Return launches it without an arrow key.
    results_->addTopLevelItems(rows);
    // The first row is the best match (a word of its name starts with the
    // first typed word, where any does).
    results_->setCurrentItem(rows.first());
    results_->scrollToTop();
}

// box_->clear() does not trigger search(), so the style, the list and the note are put back here
// one by one.
void SearchAppDlg::resetSearch() {
    box_->clear();
    box_->setDefaultStyle();
    results_->clear();
    results_->hide();
    no_match_->hide();
}

// Stops at the ends and does not wrap: with 3 rows and row 2 current, a step of 1 gives 3, clamped
// to 2. With no current row the index is -1, so a step of 1 gives row 0.
void SearchAppDlg::moveCurrentRow(int step) {
    const int rows = results_->topLevelItemCount();
    // With no rows the upper bound of std::clamp would be -1, below its lower bound 0, which is
    // undefined behaviour.
    if (rows == 0 || !results_->isVisible()) {
        return;
    }
    const int now = results_->indexOfTopLevelItem(results_->currentItem());
    const int row = std::clamp(now + step, 0, rows - 1);
    QTreeWidgetItem* item = results_->topLevelItem(row);
    results_->setCurrentItem(item);
    results_->scrollToItem(item);
}

// Both a click and Return end here. The key is copied out first, so item is not used once
// launchApp() has begun.
void SearchAppDlg::launchRow(QTreeWidgetItem* item) {
    if (!item) {
        return;
    }
    const QString key = item->text(KEY_COLUMN);
    Application::log(QStringLiteral("SearchAppDlg.launch(): Launching '%1'").arg(key));
    controller_->launchApp(key);
    accept();
}

bool SearchAppDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Up and Down in the field choose the row, the keys staying in the
    // field: typing goes on refining the search.
    if (watched == box_->field() && results_->isVisible()) {
        switch (key->key()) {
        case Qt::Key_Down:
            moveCurrentRow(1);
            return true;
        case Qt::Key_Up:
            moveCurrentRow(-1);
            return true;
        case Qt::Key_PageDown:
            moveCurrentRow(PAGE_ROWS);
            return true;
        case Qt::Key_PageUp:
            moveCurrentRow(-PAGE_ROWS);
            return true;
        default:
            break;
        }
    }
    // Text typed while the list has the focus goes on into the field.
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift is not a command key here, so capitals count as typing. Return is not printable and
    // stays with the list; Backspace is not printable either, hence the test of its key code.
    const bool typing = !(key->modifiers() & commands) &&
                        ((!key->text().isEmpty() && key->text().at(0).isPrint()) ||
                         key->key() == Qt::Key_Backspace);
    if (watched == results_ && typing) {
        // Moving the focus alone would lose the letter just typed, so the same event is sent on to
        // the field. Returning true keeps the list from using it for its own keyboard search.
        box_->setFocus();
        QCoreApplication::sendEvent(box_->field(), event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SearchAppDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // The first Escape on a search empties it and leaves the window open; the next one closes
        // it. The base class is not called, as it would reject the dialog at once.
        if (box_->hasFocus() && !box_->text().isEmpty()) {
            resetSearch();
        } else if (results_->hasFocus()) {
            // The focus moves before resetSearch() hides the list, so Qt does not have to pick
            // another widget for it.
            box_->setFocus();
            resetSearch();
        } else {
            reject();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QDialog::keyPressEvent(event);
        if (results_->isVisible() && results_->currentItem()) {
            launchRow(results_->currentItem());
        }
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// The border colour is written into the style texts as a fixed value, so they are rebuilt when the
// appearance changes. All three widgets must exist by then.
void SearchAppDlg::applyStyle() {
    box_->reloadStyleSheet();
    results_->setStyleSheet(QStringLiteral("QTreeWidget#search-results { border: 1px solid %1; "
                                           "background-color: palette(base); }\n")
                                .arg(border_colour()) +
                            Visual::get_basic_context_menu_style());
    no_match_->setStyleSheet(QStringLiteral("QLabel#search-no-match { border: 1px solid %1; "
                                            "background-color: palette(base); "
                                            "color: palette(placeholder-text); }\n")
                                 .arg(border_colour()));
}
