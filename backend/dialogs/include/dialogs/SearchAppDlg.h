#pragma once

#include "dialogs/AppMatching.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <functional>
#include <memory>

class DialogController;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The search window's field: a frame with a magnifying glass and a
// one-line field; its style joins the result list while results show.
class AppSearchBoxFrame : public QFrame {
    Q_OBJECT
public:
    AppSearchBoxFrame(std::function<void(const QString&)> search, QWidget* parent);

    QString text() const;
    void clear();
    void setFocus();
    bool hasFocus() const;
    void setDefaultStyle();
    void setActiveSearchStyle();
    void reloadStyleSheet();

    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_ = nullptr;
    bool active_ = false;
};

// The borderless, always-on-top search window: typing shows the apps whose
// names hold every typed word, by the menu's rule (hidden apps too, marked
// as such), or says that none does; Up and Down choose a row while the keys
// stay in the field, Return or a click launches the current one.
class SearchAppDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int dlgwidth = 600;
    static constexpr int dlgheight = 220;

    explicit SearchAppDlg(DialogController* controller, QWidget* parent = nullptr);
    ~SearchAppDlg() override;

    // Rows Page Up and Page Down move by.
    static constexpr int PAGE_ROWS = 4;

    AppSearchBoxFrame* searchBox() const { return box_; }
    QTreeWidget* results() const { return results_; }
    QLabel* noMatchLabel() const { return no_match_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void resetSearch();
    void moveCurrentRow(int step);
    void launchRow(QTreeWidgetItem* item);
    QIcon appIcon(const QString& appkey);
    void applyStyle();

    DialogController* controller_;
    AppMatching::AppFinder finder_;
    QString icons_folder_;
    QString default_icon_;
    QHash<QString, QIcon> appicons_;
    AppSearchBoxFrame* box_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QLabel* no_match_ = nullptr;
};
