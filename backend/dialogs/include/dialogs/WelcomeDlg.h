#pragma once

#include <QDialog>
#include <QVariantMap>

class Divider;
class QCheckBox;
class QLabel;
class QPushButton;

// Greets the user at the first start: three short items about the menu, the
// choice to start at login, and the licence agreement. Accepted means the
// user clicked Continue.
class WelcomeDlg : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int dlgwidth MEMBER dlgwidth)
public:
    explicit WelcomeDlg(const QVariantMap& prefs);

    int dlgwidth = 550;
    int dlgheight = 510;

    const QVariantMap& prefs() const { return prefs_; }
    QCheckBox* launchAtLoginBox() const { return launch_box_; }
    QPushButton* continueButton() const { return continue_button_; }

    // Escape and the close button continue too, with the choice shown: the
    // back end waits for this window before it serves the menu.
    void reject() override;

private:
    void applyStyle();
    void loadPictures();
    void launchAtLoginToggled(bool checked);
    void linkActivated(const QString& link);
    void continueClicked();

    QVariantMap prefs_;
    QLabel* menubar_picture_ = nullptr;
    QLabel* auto_org_picture_ = nullptr;
    QLabel* organizer_picture_ = nullptr;
    Divider* divider_ = nullptr;
    QCheckBox* launch_box_ = nullptr;
    QPushButton* continue_button_ = nullptr;
};
