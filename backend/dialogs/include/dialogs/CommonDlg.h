#pragma once

#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QString>

class QLabel;

// Colours of default buttons for both appearances, computed from the
// application's palette at each call: "btn-default" (text),
// "btn-default-bkgd", "btn-default-bkgd-pressed" (gradients, below macOS 26)
// and "tahoe-btn-default-bkgd", "tahoe-btn-default-bkgd-pressed" (flat).
QMap<QString, QMap<QString, QString>> get_default_button_colors();

// Style of a default push button of the given width for the current
// appearance and macOS version (message box 200, welcome window 128).
QString default_push_button_style(int width);

// Base of the small message windows: 260 pixels wide; a popup (free-standing
// window) can be dragged by its background.
class CommonDlg : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int dlgwidth MEMBER dlgwidth)
public:
    explicit CommonDlg(QWidget* parent = nullptr, bool is_popup = false);

    int dlgwidth = 260;

    void setAlertIcon();
    void openURL(const QString& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    bool is_popup_;
    QLabel* icon_label_ = nullptr; // the picture a subclass shows

private:
    QPoint drag_start_;
    bool dragging_ = false;
};
