#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

// The toolbar on top of the organizer; dragging it moves the window.
class PreferencesDialogToolbar : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesDialogToolbar(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPoint> press_;
};
