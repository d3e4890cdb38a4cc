/*
 * Shows a frameless, rounded window with a banner, a message and a progress bar during set-up. The
 * window itself is transparent, and a styled child widget draws the visible body. The bar starts
 * in its busy state; initProgressBar() gives it a real range, after which updateProgressBar()
 * moves it. Colours are read once, in the constructor.
 */
#include "dialogs/BuildOmbrixProgressDlg.h"

#include "core/Application.h"
#include "dialogs/Visual.h"
#include "translation/Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The banner's two top corners, rounded like the window's.
QPixmap with_rounded_top(const QPixmap& source, qreal radius) {
    // A missing image is passed through, as there is nothing to paint on or from.
    if (source.isNull()) {
        return source;
    }
    QPixmap rounded(source.size());
    // The copy has the source's pixels and ratio, so painting below works in logical units. A 720
    // by 176 image at ratio 2 counts as 360 by 88, and the radius means the same on every screen.
    rounded.setDevicePixelRatio(source.devicePixelRatio());
    // A new pixmap's content is undefined, and the corners outside the clip are never painted, so
    // they must be cleared first.
    rounded.fill(Qt::transparent);
    const QSizeF size = source.deviceIndependentSize();
    QPainterPath path;
    // The outline runs clockwise from the bottom left; negative sweeps are clockwise in Qt. With
    // width 360 and radius 12 the first arc goes from (0, 12) to (12, 0), the top edge runs to
    // (348, 0), and the second arc ends at (360, 12). The bottom corners stay square.
    path.moveTo(0, size.height());
    path.lineTo(0, radius);
    path.arcTo(0, 0, 2 * radius, 2 * radius, 180, -90);
    path.lineTo(size.width() - radius, 0);
    path.arcTo(size.width() - 2 * radius, 0, 2 * radius, 2 * radius, 90, -90);
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, source);
    return rounded;
}

} // namespace

BuildOmbrixProgressDlg::BuildOmbrixProgressDlg(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Without a translucent window, the areas outside the body's rounded corners would be filled
    // in.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(Application::get_app_name());
    setFixedSize(360, 200);

    auto* body = new QWidget(this);
    body->setObjectName("dlg-body");
    body->setFixedSize(360, 200);
    // Makes Qt paint the style sheet's background for this plain widget.
    body->setAttribute(Qt::WA_StyledBackground);
    const bool dark = Visual::is_dark();
    // The bar's empty part must show on the body in either appearance.
    body->setStyleSheet(
        QStringLiteral("QWidget#dlg-body { border-radius: 12px; background-color: %1; }\n"
                       "QProgressBar { border: none; border-radius: 3px; background: %2; "
                       "min-height: 6px; max-height: 6px; }\n"
                       "QProgressBar::chunk { border-radius: 3px; background: %3; }\n")
            .arg(Visual::window_background(),
                 dark ? QStringLiteral("#5a5a60") : QStringLiteral("#d6d6db"),
                 Visual::accent_color().name()));

    auto* banner = new QLabel(body);
    banner->setObjectName("banner");
    banner->setFixedSize(360, 88);
    banner->setAlignment(Qt::AlignCenter);
    // The radius equals the body's 12px; square banner corners would cover the body's rounded
    // ones.
    banner->setPixmap(
        with_rounded_top(Visual::create_pixmap(QStringLiteral("icn-proc-progress")), 12));

    auto* message = new QLabel(Translation::text("Setting up Ombrix…"), body);
    message->setObjectName("progress-msg");
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("font-size: 17px;"));

    progress_ = new QProgressBar(body);
    progress_->setRange(0, 0); // busy until the number of apps is known
    progress_->setTextVisible(false);
    auto* bar_row = new QHBoxLayout;
    // The side margins leave the bar 360 - 14 - 14 = 332 wide.
    bar_row->setContentsMargins(14, 0, 14, 0);
    bar_row->addWidget(progress_);

    auto* layout = new QVBoxLayout(body);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner, 0, Qt::AlignHCenter);
    layout->addItem(Visual::create_spacer(this, 8));
    layout->addWidget(message);
    layout->addItem(Visual::create_spacer(this, 18));
    layout->addLayout(bar_row);
    layout->addStretch(2);
    Visual::centre_on_screen(this);
}

// A maximum of 0 keeps the bar in its busy state, because Qt shows the range 0 to 0 that way.
void BuildOmbrixProgressDlg::initProgressBar(int maximum) {
    progress_->setRange(0, maximum);
    progress_->setValue(0);
}

// Takes the absolute position, not a step. Once a maximum above 0 is set, QProgressBar ignores
// values outside the range.
void BuildOmbrixProgressDlg::updateProgressBar(int value) {
    progress_->setValue(value);
}
