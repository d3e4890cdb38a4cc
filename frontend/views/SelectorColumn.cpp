#include "views/SelectorColumn.h"

#include "views/Assets.h"
#include "views/Styles.h"

#include <QKeySequence>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const MenuPane ALL_MENUS[3] = {MenuPane::MyApps, MenuPane::Recent, MenuPane::AllApps};

// The width a button's name has inside its 64 px face with its border.
constexpr int LABEL_WIDTH = 58;

// The product name, written from bottom to top at the foot of the selector column.
class ProductName : public QWidget {
public:
    // Its frame is 160 high; the turned text reaches below it, so the widget
    // itself is taller.
    static constexpr int FRAME_HEIGHT = 160;

    explicit ProductName(QWidget* parent) : QWidget(parent) {
        setFixedHeight(FRAME_HEIGHT + 60);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Helvetica Neue"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(Styles::productNameColour());
        const QFontMetrics metrics(font);
        const QString text = tr("Ombrix");
        // Laid out at the bottom of a 200 x 160 frame, then turned a quarter
        // turn about its own centre.
        const QPointF centre(width() / 2.0, FRAME_HEIGHT - metrics.height() / 2.0);
        painter.translate(centre);
        painter.rotate(270);
        const QRectF box(-metrics.horizontalAdvance(text) / 2.0, -metrics.height() / 2.0,
                         metrics.horizontalAdvance(text), metrics.height());
        painter.drawText(box, Qt::AlignCenter, text);
    }
};

QToolButton* vstack_button(const QString& title, const QString& image, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(Assets::icon(image));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setProperty("assetImage", image);
    // 12 px, smaller where a language's longer name would be cut ("Meine
    // Apps"), down to 9 px.
    QFont font = button->font();
    font.setPixelSize(12);
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(title) > LABEL_WIDTH) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SelectorColumn::SelectorColumn(QWidget* parent) : QWidget(parent) {
    setObjectName("selector-column");
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(72 + 20);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(1);
    const struct {
        MenuPane menu;
        const char* title;
        const char* image;
    } entries[3] = {{MenuPane::MyApps, QT_TR_NOOP("My Apps"), "myapps"},
                    {MenuPane::Recent, QT_TR_NOOP("Recent"), "recent"},
                    {MenuPane::AllApps, QT_TR_NOOP("All Apps"), "allapps"}};
    int number = 1;
    for (const auto& entry : entries) {
        QToolButton* button = vstack_button(tr(entry.title), QLatin1String(entry.image), this);
        // The shortcut beside the name, as the system writes it (⌘1 on macOS).
        button->setToolTip(QStringLiteral("%1 (%2)").arg(
            tr(entry.title), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number++))
                                 .toString(QKeySequence::NativeText)));
        buttons_[static_cast<int>(entry.menu)] = button;
        connect(button, &QToolButton::clicked, this,
                [this, menu = entry.menu] { emit menuClicked(menu); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    search_button_ = vstack_button(tr("Search"), QStringLiteral("search"), this);
    search_button_->setToolTip(QStringLiteral("%1 (%2)").arg(
        tr("Search"), QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText)));
    connect(search_button_, &QToolButton::clicked, this, &SelectorColumn::searchClicked);
    column->addWidget(search_button_, 0, Qt::AlignHCenter);
    column->addWidget(new ProductName(this));
    column->addStretch(1);
}

void SelectorColumn::setSelected(MenuPane menu) {
    selected_ = menu;
    for (const MenuPane each : ALL_MENUS) {
        button(each)->setStyleSheet(Styles::checkedButtonStyle(each == selected_));
    }
}

void SelectorColumn::applyStyles() {
    setStyleSheet(QStringLiteral("QWidget#selector-column { background: %1; }")
                      .arg(Styles::selectorBackground().name(QColor::HexArgb)));
    setSelected(selected_);
    search_button_->setStyleSheet(Styles::checkedButtonStyle(false));
    // Glyphs in the variant of the appearance.
    for (QToolButton* each : findChildren<QToolButton*>()) {
        const QString image = each->property("assetImage").toString();
        if (!image.isEmpty()) {
            each->setIcon(Assets::icon(image));
        }
    }
}
