#pragma once

#include "programs/AppInfo.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QTextEdit>

class DialogController;
class Divider;
class QCheckBox;
class QFormLayout;
class QLabel;
class QToolButton;

// A value of the sheet: read-only text that can be selected and copied,
// without a frame, wrapped to the sheet's width (between words, and within
// a word only when the word alone is wider), and as high as its lines.
class SheetText : public QTextEdit {
    Q_OBJECT
public:
    SheetText(const QString& text, QWidget* parent);

    QString text() const { return toPlainText(); }
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The "Info" window of an app (its facts, its pin and its three launch
// options) or of an app category (its number of apps). The values can be
// selected and copied. The sheet keeps its width and grows as high as its
// values need, so that a long name or path shows whole. The launch options
// and the pin are stored when the sheet closes (the pin also at once).
class PropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int dlgwidth = 400;
    static constexpr int dlgheight = 280;

    PropertySheet(DialogController* controller, const AppInfo& info, QWidget* parent = nullptr);
    PropertySheet(DialogController* controller, const AppCategoryInfo& info,
                  QWidget* parent = nullptr);

    // For tests and the controller's log.
    QLabel* iconLabel() const { return icon_label_; }
    SheetText* nameField() const { return name_; }
    // The value shown beside a label ("Kind:", "Where:", ...); null when none.
    SheetText* value(const QString& label) const { return values_.value(label); }
    QToolButton* pinButton() const { return pin_button_; }
    // "newinstc", "runbkgd", "hideapp".
    QCheckBox* launchOption(const QString& field) const { return options_.value(field); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(const QPixmap& icon, const QString& name, bool with_pin);
    void addDividerRow();
    void addValue(const QString& label, const QString& text);
    void setPinLook();
    void pinClicked();
    void optionToggled(const QString& field, bool checked);
    void applyStyle();
    void fitHeight();

    DialogController* controller_;
    QString appkey_; // empty for a category
    QFormLayout* form_ = nullptr;
    QLabel* icon_label_ = nullptr;
    SheetText* name_ = nullptr;
    QToolButton* pin_button_ = nullptr;
    QMap<QString, SheetText*> values_;
    QMap<QString, QCheckBox*> options_;
    QList<Divider*> dividers_;
};
