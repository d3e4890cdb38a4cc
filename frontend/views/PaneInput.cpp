/*
 * Turns raw mouse, key and tooltip events of the watched lists into activations, app drags and
 * tips for shortened names. After watch(), the filter sees keys on the view itself and pointer
 * events on its viewport. A left press stores a persistent index and position, which a later move
 * or release reads and clears, so one press ends as a click or as a drag. The view property
 * "keyboardNavigation" is shared with RowDelegate: keys set it, mouse movement clears it, and the
 * delegate draws the current row highlighted while it is set.
 */
#include "views/PaneInput.h"

#include "views/AppListModel.h"
#include "views/RowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

void PaneInput::watch(QAbstractItemView* view) {
    // Both are needed: key events go to the view, mouse and tooltip events to its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool PaneInput::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    // For a viewport the view is its parent, so either source leads to the same view.
    if (!view && watched->parent()) {
        view = qobject_cast<QAbstractItemView*>(watched->parent());
    }
    if (!view) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is only noted and still reaches the view. Over empty space indexAt gives an
        // invalid index, which later rules out both a click and a drag.
        if (mouse->button() == Qt::LeftButton && watched == view->viewport()) {
            pressed_view_ = view;
            pressed_ = view->indexAt(mouse->position().toPoint());
            pressed_at_ = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && watched == view->viewport()) {
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex released = view->indexAt(pos);
            // The persistent index follows its row when the model changes between press and
            // release, and turns invalid when the row is removed, so a replaced row is not
            // activated by mistake.
            const bool same_row =
                pressed_view_ == view && pressed_.isValid() && QModelIndex(pressed_) == released;
            // Cleared before the signal, so a handler that changes the model or closes the window
            // meets no leftover press.
            pressed_view_ = nullptr;
            pressed_ = QPersistentModelIndex();
            if (same_row) {
                emit activated(view, released, pos, false);
            }
            // The view does not get this release, so its own click handling does not run beside
            // the signal.
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        if (watched != view->viewport()) {
            break;
        }
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view->indexAt(help->pos());
        const auto* delegate = qobject_cast<const RowDelegate*>(view->itemDelegateForIndex(index));
        // The row's rectangle goes with the tip, so that it disappears once the pointer leaves
        // that row.
        if (index.isValid() && delegate && delegate->cutsName(view, index)) {
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(),
                               view->viewport(), view->visualRect(index));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        return watched == view->viewport(); // one click is enough
    case QEvent::MouseMove: {
        if (view->property("keyboardNavigation").toBool()) {
            view->setProperty("keyboardNavigation", false);
            view->viewport()->update();
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only app rows can be dragged, and only past the start distance: with a distance of 10, a
        // move by (6, 4) adds up to 10 and starts the drag, while (5, 4) may still become a click.
        const bool dragging_app = (mouse->buttons() & Qt::LeftButton) && pressed_view_ == view &&
                                  pressed_.isValid() &&
                                  !pressed_.data(MenuRoles::IsCategory).toBool() &&
                                  (mouse->position().toPoint() - pressed_at_).manhattanLength() >=
                                      QApplication::startDragDistance();
        if (dragging_app) {
            // Copied first, because the lines below still need the row after pressed_ is reset.
            const QModelIndex index = pressed_;
            pressed_view_ = nullptr; // the release ends the drag, it is no click
            pressed_ = QPersistentModelIndex();
            auto* mime = new QMimeData;
            mime->setData(QLatin1String(APP_KEY_MIME),
                          index.data(MenuRoles::Key).toString().toUtf8());
            auto* drag = new QDrag(view);
            drag->setMimeData(mime);
            drag->setPixmap(view->viewport()->grab(view->visualRect(index)));
            drag->setHotSpot(QPoint(12, view->visualRect(index).height() / 2));
            // exec returns only when the drag has ended and handles events meanwhile, so the press
            // state has to be cleared before it. The drag owns the mime data.
            drag->exec(Qt::CopyAction);
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched != view) {
            break;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A key has no position, and the index is invalid when no row is current, so receivers
            // have to check it.
            emit activated(view, view->currentIndex(), {}, true);
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Home ||
            key->key() == Qt::Key_End || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown) {
            // The first arrow shows where the keyboard is (the first row
            // when nothing is current yet); the next ones move. Home, End
            // and the page keys name where to go and go there at once (End
            // is the last row, not the first), from the first row when
            // nothing is current.
            if (!view->property("keyboardNavigation").toBool()) {
                view->setProperty("keyboardNavigation", true);
                if (!view->currentIndex().isValid() && view->model()->rowCount() > 0) {
                    view->setCurrentIndex(view->model()->index(0, 0));
                }
                view->viewport()->update();
                if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                    // The current row may have been scrolled out of sight by the wheel. Up and
                    // Down stop here, while the other keys go on to the view, which moves from the
                    // current row.
                    view->scrollTo(view->currentIndex());
                    return true;
                }
            }
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
