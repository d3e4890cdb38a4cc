/*
 * A two-button question built on CommonDlg, which gives it the 260-pixel width; callers learn the
 * answer from the dialog's result and can reach the label and both buttons through the accessors.
 */
#pragma once

#include "dialogs/CommonDlg.h"

class QLabel;
class QPushButton;

// Asks "Keep" or "Delete": accepted means Delete, rejected means Keep.
class ConfirmDelete : public CommonDlg {
    Q_OBJECT
public:
    ConfirmDelete(QWidget* parent, const QString& message_text);

    QLabel* textLabel() const { return text_label_; }
    QPushButton* keepButton() const { return keep_button_; }
    QPushButton* deleteButton() const { return delete_button_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyStyle();

    QLabel* text_label_ = nullptr;
    QPushButton* keep_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
};
