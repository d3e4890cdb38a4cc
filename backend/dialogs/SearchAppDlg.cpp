#include "dialogs/SearchAppDlg.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/Translation.h"
#include "dialogs/DialogController.h"
#include "dialogs/FileIcon.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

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
    reload_stylesheet();
}

QString AppSearchBoxFrame::text() const {
    return field_->text();
}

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

void AppSearchBoxFrame::set_default_style() {
    active_ = false;
    reload_stylesheet();
}

void AppSearchBoxFrame::set_active_search_style() {
    active_ = true;
    reload_stylesheet();
}

void AppSearchBoxFrame::reload_stylesheet() {
    const QString glass = Paths::image(Visual::is_dark() ? QStringLiteral("search-glass-dk.png")
                                                         : QStringLiteral("search-glass.png"));
    // While results show, only the top corners are round: the field joins the list.
    const QString corners = active_ ? QStringLiteral("border-top-left-radius: 8px; "
                                                     "border-top-right-radius: 8px; "
                                                     "border-bottom-left-radius: 0px; "
                                                     "border-bottom-right-radius: 0px;")
                                    : QStringLiteral("border-radius: 8px;");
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

SearchAppDlg::SearchAppDlg(DialogController* controller, QWidget* parent)
    : QDialog(parent), ombrix_popup_(controller), finder_(controller->appdata()),
      icons_folder_(Application::get_menuicons_path()),
      default_icon_(Programs::get_default_icon_path()) {
    setWindowTitle(QStringLiteral("search"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(dlgwidth, dlgheight);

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
    connect(results_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { launchRow(item); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(box_);
    layout->addWidget(results_);

    applyStyle();
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { applyStyle(); });
    box_->setFocus();
}

SearchAppDlg::~SearchAppDlg() = default;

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

void SearchAppDlg::search(const QString& text) {
    results_->clear();
    if (text.isEmpty()) {
        resetSearch();
        return;
    }
    const QStringList keys = finder_.matching(text);
    if (keys.isEmpty()) {
        results_->hide();
        box_->set_default_style();
        return;
    }
    results_->show();
    box_->set_active_search_style();
    const AppData& data = ombrix_popup_->appdata();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(keys.size());
    QTreeWidgetItem* first_match = nullptr;
    for (const QString& key : keys) {
        const AppEntry* entry = data.appinfo.find(key);
        if (!entry) {
            continue;
        }
        auto* row = new QTreeWidgetItem({entry->name, key});
        row->setIcon(0, appIcon(key));
        rows.append(row);
        if (!first_match && entry->name.contains(text, Qt::CaseInsensitive)) {
            first_match = row;
        }
    }
    results_->addTopLevelItems(rows);
    // The first name holding the text in any letter case; a name found only
    // through folding ("strasse" finds "Straße") still gives a current row.
    results_->setCurrentItem(first_match ? first_match : rows.value(0));
}

void SearchAppDlg::resetSearch() {
    box_->clear();
    box_->set_default_style();
    results_->clear();
    results_->hide();
}

void SearchAppDlg::launchRow(QTreeWidgetItem* item) {
    if (!item) {
        return;
    }
    const QString key = item->text(KEY_COLUMN);
    Application::log(QStringLiteral("SearchAppDlg.launch(): Launching '%1'").arg(key));
    ombrix_popup_->launchApp(key);
    accept();
}

bool SearchAppDlg::eventFilter(QObject* watched, QEvent* event) {
    // Down in the field moves into the result list.
    if (watched == box_->field() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && results_->isVisible()) {
        results_->setFocus();
        if (!results_->currentItem() && results_->topLevelItemCount() > 0) {
            results_->setCurrentItem(results_->topLevelItem(0));
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SearchAppDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (box_->hasFocus() && !box_->text().isEmpty()) {
            resetSearch();
        } else if (results_->hasFocus()) {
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

void SearchAppDlg::applyStyle() {
    box_->reload_stylesheet();
    results_->setStyleSheet(QStringLiteral("QTreeWidget#search-results { border: 1px solid %1; "
                                           "background-color: palette(base); }\n")
                                .arg(border_colour()) +
                            Visual::get_basic_context_menu_style());
}
