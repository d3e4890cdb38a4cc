/*
 * Lays out the strip with the Organize button at the left and the control menu's button at the
 * right. What the menu holds is left to the function given at construction, which fills it once
 * there and again before each opening. The badge flag alone decides the menu button's icon, and
 * applyStyles() loads both icons again along with the style sheets.
 */
#include "views/ControlBar.h"

#include "views/Assets.h"
#include "views/Styles.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

ControlBar::ControlBar(std::function<void(QMenu*)> fill_menu, QWidget* parent) : QWidget(parent) {
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(10, 10, 0, 10);
    organize_button_ =
        new QPushButton(Assets::icon(QStringLiteral("organzr")), tr("Organize"), this);
    organize_button_->setIconSize(QSize(16, 16));
    organize_button_->setCursor(Qt::PointingHandCursor);
    connect(organize_button_, &QPushButton::clicked, this, &ControlBar::organizeClicked);
    control_menu_ = new QMenu(this);
    // Refilled each time it is about to show, so that an update found since the last opening turns
    // "Check For Updates" into "Install Ombrix Update". The function must clear the menu itself.
    connect(control_menu_, &QMenu::aboutToShow, this,
            [this, fill_menu] { fill_menu(control_menu_); });
    fill_menu(control_menu_);
    control_button_ = new QToolButton(this);
    control_button_->setIconSize(QSize(20, 20));
    control_button_->setMenu(control_menu_);
    control_button_->setPopupMode(QToolButton::InstantPopup);
    control_button_->setAccessibleName(tr("Menu"));
    // Needs control_button_ to exist already.
    showBadgeIcon();
    bar->addWidget(organize_button_);
    bar->addStretch(1);
    bar->addWidget(control_button_);
}

void ControlBar::setUpdateBadge(bool shown) {
    // Told on every opening: the icon files are read again only for a change.
    if (shown == badge_) {
        return;
    }
    badge_ = shown;
    showBadgeIcon();
}

void ControlBar::showBadgeIcon() {
    control_button_->setIcon(
        Assets::icon(badge_ ? QStringLiteral("ctrl-menu-badge") : QStringLiteral("ctrl-menu")));
}

void ControlBar::applyStyles() {
    organize_button_->setStyleSheet(Styles::controlButtonStyle());
    control_button_->setStyleSheet(Styles::controlMenuButtonStyle());
    // The icon and the menu indicator would make the menu's button taller.
    organize_button_->setFixedHeight(Styles::controlHeight());
    control_button_->setFixedHeight(Styles::controlHeight());
    // An icon keeps the light or dark files it was made from, so a change of appearance needs new
    // ones.
    organize_button_->setIcon(Assets::icon(QStringLiteral("organzr")));
    showBadgeIcon(); // in the appearance's colours
}
