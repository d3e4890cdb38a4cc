/*
 * Draws the rows of the menu's lists and tree, a category as image, name and chevron, an app as
 * icon, name and an optional hidden mark. The record under MenuRoles::Item supplies the content,
 * while the density and the expanded categories are read from the view model on each call.
 * Keyboard and drag state arrive as dynamic properties of the view. The name's place comes from
 * nameRect, which painting and cutsName share, but paint works out the icon's position itself, so
 * a change to padding or icon size must be made in both.
 */
#include "views/RowDelegate.h"

#include "model/OmbrixViewModel.h"
#include "namematch/MatchedText.h"
#include "views/AppListModel.h"
#include "views/Assets.h"
#include "views/Styles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

RowDelegate::RowDelegate(MenuPane pane, const OmbrixViewModel* vm, QObject* parent)
    : QStyledItemDelegate(parent), pane_(pane), vm_(vm) {}

// Nothing is cached here, so a changed density counts from the next measuring or painting of a
// row.
bool RowDelegate::compact() const {
    return vm_->effectivePrefs().menuDensity == 1;
}

// All Apps keeps 18 at either density; the other panes drop from 24 to 18 when compact.
int RowDelegate::iconHeight(MenuPane pane, bool compact) {
    if (pane == MenuPane::AllApps || compact) {
        return 18;
    }
    return 24;
}

// In My Apps an app that is not pinned gets the deep indent of 36. A pinned one gets 8, or 6 when
// compact, and callers add another 8 if the row has no parent, so it starts at 16 or 14.
int RowDelegate::leadingPadding(MenuPane pane, bool is_pinned_item, bool compact) {
    if (pane != MenuPane::MyApps) {
        return 5;
    }
    if (!is_pinned_item) {
        return 36;
    }
    return compact ? 6 : 8;
}

// The comparison is exact, so a scale of 1.25 already takes the 2x path. A missing path gives an
// empty string, with no fallback to the other size.
QString RowDelegate::iconPathFor(const TreeItem& item, qreal scale) {
    return scale == 1.0 ? item.iconPath.value_or(QString()) : item.iconPath2x.value_or(QString());
}

// QRect::right() is left + width - 1. For a row 200 wide starting at 0 it is 199, so the chevron's
// area covers 177 to 196 and leaves three pixels free at the edge.
QRect RowDelegate::chevronRect(const QRect& row) {
    return QRect(row.right() - 22, row.top(), 20, row.height());
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TreeItem item = index.data(MenuRoles::Item).value<TreeItem>();
    const int content =
        item.isAppCategory() ? categoryImageSize(compact()) : iconHeight(pane_, compact());
    // The taller of image and text decides the height. The 4 extra pixels are the 2 above and 2
    // below that nameRect takes off again.
    return QSize(option.rect.width(), std::max(content, option.fontMetrics.height()) + 4);
}

QRect RowDelegate::nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TreeItem item = index.data(MenuRoles::Item).value<TreeItem>();
    const QRect row = option.rect;
    if (item.isAppCategory()) {
        // Repeats the steps of paint: the image starts 2 pixels in, and the name follows 6 pixels
        // after it.
        const int x = row.left() + 6 - 4 + categoryImageSize(compact()) + 6;
        const QRect chevron = chevronRect(row);
        return QRect(x, row.top() + 2, chevron.left() - x, row.height() - 4);
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    int x = row.left() + leadingPadding(pane_, item.isPinnedAppMenuItem, compact()) +
            (pane_ == MenuPane::MyApps && !index.parent().isValid() ? 8 : 0);
    const qreal scale = view ? view->devicePixelRatioF() : qApp->devicePixelRatio();
    const QPixmap icon =
        Assets::appIcon(iconPathFor(item, scale), iconHeight(pane_, compact()), scale);
    // The icon's real width counts, not its nominal height, so a wide icon pushes the name to the
    // right. The size is in device-independent pixels, which keeps the layout the same on a 2x
    // display.
    x += qRound(icon.deviceIndependentSize().width()) + 4;
    return QRect(x, row.top() + 2, row.right() - x - 4, row.height() - 4);
}

// No painting is under way here, so the option is filled by hand with just what nameRect and the
// measuring need. The hidden mark is counted in because it shares the name's rectangle.
bool RowDelegate::cutsName(const QAbstractItemView* view, const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.rect = view->visualRect(index);
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(view->font());
    const TreeItem item = index.data(MenuRoles::Item).value<TreeItem>();
    return option.fontMetrics.horizontalAdvance(item.name + hiddenMark(item)) >
           nameRect(option, index).width();
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const TreeItem item = index.data(MenuRoles::Item).value<TreeItem>();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // A list driven by the keys of another widget (the filter field) shows its
    // keyboard row without having the focus itself.
    const bool keys_here =
        view && (view->hasFocus() || view->property("keysFromElsewhere").toBool());
    const bool keyboard_row =
        keys_here && view->currentIndex() == index && view->property("keyboardNavigation").toBool();
    // A category an app is dragged over is drawn as the row under the pointer.
    // So is a pinned row a pinned app is dragged over (it takes its place).
    const QString target = view ? view->property("dropTarget").toString() : QString();
    // Category targets are given as the bare id and pinned ones with a "pin:" prefix, so a
    // category and an app with the same id are not confused.
    const bool drop_target =
        (item.isAppCategory() && target == item.id) ||
        (item.isPinnedAppMenuItem && target == QLatin1String("pin:") + item.id);
    const bool hovered = (option.state & QStyle::State_MouseOver) || keyboard_row || drop_target;
    const QRect row = option.rect;

    // The painter is shared with the other rows, so pen, font and render hint are put back by the
    // restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        QPainterPath shape;
        // Half a pixel off the top and bottom keeps the highlights of neighbouring rows from
        // touching.
        shape.addRoundedRect(QRectF(row).adjusted(0, 0.5, 0, -0.5), 5, 5);
        painter->fillPath(shape, Styles::accent());
    }
    painter->setPen(hovered ? QColor(Qt::white) : option.palette.color(QPalette::WindowText));
    painter->setFont(option.font);

    int x = row.left();
    if (item.isAppCategory()) {
        const int size = categoryImageSize(compact());
        x += 6 - 4;
        const QPixmap image =
            Assets::pixmap(compact() ? QStringLiteral("appcat-sm") : QStringLiteral("appcat-lg"));
        const QRect target(x, row.top() + (row.height() - size) / 2, size, size);
        painter->drawPixmap(target, image);
        const QRect chevron = chevronRect(row);
        const QRect text_rect = nameRect(option, index);
        painter->drawText(
            text_rect, Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(item.name, Qt::ElideRight, text_rect.width()));
        // The disclosure chevron: pointing right when collapsed, down when expanded.
        const bool expanded = vm_->expandedAppCats().value(item.id, false);
        const QPointF c = QRectF(chevron).center();
        QPainterPath mark;
        if (expanded) {
            mark.moveTo(c + QPointF(-4, -2));
            mark.lineTo(c + QPointF(0, 2));
            mark.lineTo(c + QPointF(4, -2));
        } else {
            mark.moveTo(c + QPointF(-2, -4));
            mark.lineTo(c + QPointF(2, 0));
            mark.lineTo(c + QPointF(-2, 4));
        }
        QPen pen(hovered ? QColor(Qt::white) : option.palette.color(QPalette::PlaceholderText),
                 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->drawPath(mark);
    } else {
        const int size = iconHeight(pane_, compact());
        x += leadingPadding(pane_, item.isPinnedAppMenuItem, compact());
        if (pane_ == MenuPane::MyApps && !index.parent().isValid()) {
            x += 8; // a pinned app's own entry padding in My Apps
        }
        // A display at exactly 1x takes the standard file, any other the 2x one.
        const qreal scale = view ? view->devicePixelRatioF() : qApp->devicePixelRatio();
        const QString path = iconPathFor(item, scale);
        // Path, height and scale must match those in nameRect, or the name would no longer start 4
        // pixels after the icon.
        const QPixmap icon = Assets::appIcon(path, size, scale);
        const QSizeF icon_size = icon.deviceIndependentSize();
        painter->drawPixmap(QPointF(x, row.top() + (row.height() - icon_size.height()) / 2.0),
                            icon);
        const QRect text_rect = nameRect(option, index);
        // An app hidden from the menus (only the filter finds it) says so
        // after its name, in the quieter colour.
        const QString mark = hiddenMark(item);
        // The mark's width is set aside first, so a long name is shortened rather than the mark.
        // With 120 pixels and a mark of 50, the name gets at most 70; if it needs only 40, the
        // mark follows at 40.
        const int mark_width = mark.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(mark);
        const int name_width = paintName(painter, text_rect, item, option.font,
                                         std::max(0, text_rect.width() - mark_width));
        if (!mark.isEmpty()) {
            painter->setPen(hovered ? QColor(Qt::white)
                                    : option.palette.color(QPalette::PlaceholderText));
            painter->drawText(text_rect.adjusted(name_width, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter, mark);
        }
    }
    painter->restore();
}

// Draws the name within the given width and returns the width it took up, which paint uses to
// place the hidden mark directly behind it.
int RowDelegate::paintName(QPainter* painter, const QRect& rect, const TreeItem& item,
                           const QFont& font, int width) {
    if (item.matchedLetters.isEmpty()) {
        const QFontMetrics metrics(font);
        const QString name = metrics.elidedText(item.name, Qt::ElideRight, width);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, name);
        return metrics.horizontalAdvance(name);
    }
    // The letters the filter matched in bold; cut as if all were bold, so
    // that the name never runs past its place.
    QFont bold = font;
    bold.setBold(true);
    // Bold letters are usually wider, so measuring with the plain font could let a name with many
    // matches overrun the width.
    const QString name = QFontMetrics(bold).elidedText(item.name, Qt::ElideRight, width);
    QList<bool> matched = NameMatch::letter_marks(name.size(), item.matchedLetters);
    if (name.size() < item.name.size() && !name.isEmpty()) {
        matched.back() = false; // the ellipsis
    }
    return NameMatch::draw_marked(*painter, rect, name, font, matched);
}

// The leading space separates the mark from the name. Visible apps get an empty string, so
// cutsName can append the result without a check. The text is translated, so its width has to be
// measured.
QString RowDelegate::hiddenMark(const TreeItem& item) const {
    return item.isHidden ? QLatin1Char(' ') + tr("(hidden)") : QString();
}
