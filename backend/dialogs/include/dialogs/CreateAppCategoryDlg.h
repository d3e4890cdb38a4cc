#pragma once

#include <QDialog>
#include <QVariantMap>

class DialogController;
class QLineEdit;
class QPushButton;

// Asks for the name of a new app category that will hold an app. Offers
// the next free default name, fully selected; refuses an empty, taken or
// invalid name (with a message box for the last two) and offers a fresh
// default name instead. Accepted only with a name the catalogue can take,
// and only while the app is still installed: when it went away while the
// dialog was open, the user is told and the dialog closes without a
// category (an empty one would only puzzle whoever asked for it).
class CreateAppCategoryDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int dlgwidth = 360;
    static constexpr int dlgheight = 150;

    // The controller makes the category when the dialog is accepted.
    CreateAppCategoryDlg(DialogController* controller, const QString& appkey,
                         QWidget* parent = nullptr);

    // {"appkey": the app, "new_appcat": the name entered}.
    QVariantMap getResults() const;
    QString appKey() const { return appkey_; }

    QLineEdit* nameField() const { return name_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The message box waiting for the user, if any.
    QDialog* pendingQuestion() const { return question_; }

public slots:
    void accept() override;

private:
    void offerDefaultName();
    void refuse(const QString& text, const QString& informative);

    DialogController* controller_;
    QString appkey_;
    QString app_name_; // for the message when the app has gone
    QLineEdit* name_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QDialog* question_ = nullptr;
};
