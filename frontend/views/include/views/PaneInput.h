#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

class QAbstractItemView;

// The pointer and the keyboard on the panes' rows: one click activates a row
// (pressed and released on that same row, even when the pointer moved a
// little), a double click does nothing more; pressing an app row and moving
// past the system's drag distance drags the app (its key as
// APP_KEY_MIME) to drop on a category;
// Return activates the keyboard's row; the first arrow shows the keyboard's
// row (the first row when none is current), the next ones move it; Home,
// End and the page keys move it from the first key on. The keyboard's row is drawn highlighted
// until the pointer moves again. A tool tip shows a row's whole
// name where the row cuts it short.
class PaneInput : public QObject {
    Q_OBJECT
public:
    static constexpr const char* APP_KEY_MIME = "application/x-ombrix-appkey";

    explicit PaneInput(QObject* parent = nullptr) : QObject(parent) {}

    // Watches the view and its viewport.
    void watch(QAbstractItemView* view);

signals:
    // A row chosen by a click at pos (viewport coordinates) or by the keyboard.
    void activated(QAbstractItemView* view, const QModelIndex& index, const QPoint& pos,
                   bool from_keyboard);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the left button went down, on which view.
    QAbstractItemView* pressed_view_ = nullptr;
    QPersistentModelIndex pressed_;
    QPoint pressed_at_;
};
