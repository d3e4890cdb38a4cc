#pragma once

#include <QDialog>

// The program's icon, name, version, copyright and links to the licence
// agreement and the acknowledgements.
class AboutDlg : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int dlgwidth MEMBER dlgwidth)
public:
    explicit AboutDlg(QWidget* parent = nullptr);

    int dlgwidth = 290;
    int dlgheight = 204;

    void openLink(const QString& link);
};
