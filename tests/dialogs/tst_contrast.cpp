// The organizer's controls in both appearances of the stand-in layer,
// measured on the rendered pixels: every check box and radio button stands
// out of what lies behind it (the window, and each of a list's alternating
// rows), and a disabled button looks disabled.

#include "BackEndSupport.h"
#include "RecordingController.h"
#include "core/Application.h"
#include "dialogs/OrganizerDlg.h"
#include "dialogs/Visual.h"
#include "platform/Appearance.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <cmath>

using namespace TestSupport;

namespace {

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The WCAG contrast of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far the boundary of a control drawn in rect stands out of ground: on
// each side, the strongest contrast along the middle of that side, from two
// pixels outside the rectangle to three inside; the weakest side counts.
double boundary_contrast(const QImage& image, const QRect& rect, const QColor& ground) {
    const QPoint centre = rect.center();
    double weakest = 100;
    const auto side = [&](QPoint from, QPoint step) {
        double strongest = 1;
        for (int i = 0; i < 6; ++i, from += step) {
            if (image.rect().contains(from)) {
                strongest = std::max(strongest, contrast(image.pixelColor(from), ground));
            }
        }
        weakest = std::min(weakest, strongest);
    };
    side({rect.left() - 2, centre.y()}, {1, 0});
    side({rect.right() + 2, centre.y()}, {-1, 0});
    side({centre.x(), rect.top() - 2}, {0, 1});
    side({centre.x(), rect.bottom() + 2}, {0, -1});
    return weakest;
}

// The colour most pixels of the area have: a button's own background.
QColor commonest(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// How far a button's label stands out of the button's own background.
double label_contrast(const QImage& image, const QRect& button) {
    const QRect inside = button.adjusted(4, 4, -4, -4);
    const QColor fill = commonest(image, inside);
    double strongest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), fill));
        }
    }
    return strongest;
}

QRect in_window(const QWidget* widget, const QRect& rect, const QWidget* window) {
    return rect.translated(widget->mapTo(window, QPoint(0, 0)));
}

// The options the list's delegate paints a row with.
class RowOptions : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::initStyleOption;
};

} // namespace

class TestContrast : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<RecordingController> controller_;

    // The organizer in the appearance, drawn on screen, on the pane.
    std::unique_ptr<OrganizerDlg> organizer(OrganizerDlgMode mode) {
        auto dlg = std::make_unique<OrganizerDlg>(controller_.get(), controller_->userPrefSignals(),
                                                  mode, "");
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get())) {
            return nullptr;
        }
        return dlg;
    }

private slots:
    void init();
    void cleanup();

    void check_boxes_and_radio_buttons_stand_out_data();
    void check_boxes_and_radio_buttons_stand_out();
    void list_check_boxes_stand_out_on_every_row_data();
    void list_check_boxes_stand_out_on_every_row();
    void disabled_buttons_look_disabled_data();
    void disabled_buttons_look_disabled();
    void default_app_icon_stands_out_data();
    void default_app_icon_stands_out();
};

void TestContrast::init() {
    home_ = std::make_unique<BackEndHome>();
    capture_stdout([] { Application::init(); });
    Programs::reset();
    AppData data;
    for (const QString name : {"Calculator", "Chess", "Mail", "Notes", "Safari", "Terminal"}) {
        AppEntry entry;
        entry.name = name;
        entry.appkey = name + "#com.example." + name.toLower();
        entry.path = "/Applications/" + name + ".app";
        data.appinfo.insert_or_assign(entry.appkey, entry);
    }
    data.categories = {"Internet", "Games", "Archive"}; // Archive, empty, comes first
    data.apps.insert_or_assign("Internet", QStringList{"Safari#com.example.safari"});
    data.apps.insert_or_assign("Games", QStringList{"Chess#com.example.chess"});
    data.apps.insert_or_assign("Archive", QStringList{});
    Programs::set_app_data(std::move(data));
    QVERIFY(Programs::save_app_data());
    controller_ = std::make_unique<RecordingController>();
}

void TestContrast::cleanup() {
    controller_.reset();
    Programs::wait_for_icons();
    Programs::reset();
    Visual::reset();
    home_.reset();
}

void TestContrast::check_boxes_and_radio_buttons_stand_out_data() {
    QTest::addColumn<QByteArray>("appearance");
    QTest::newRow("light") << QByteArray("light");
    QTest::newRow("dark") << QByteArray("dark");
}

// The settings pane's unchecked boxes and radio button on the window.
void TestContrast::check_boxes_and_radio_buttons_stand_out() {
    QFETCH(QByteArray, appearance);
    const ScopedEnv look("OMBRIX_APPEARANCE", appearance);
    Platform::apply_system_appearance();
    auto dlg = organizer(OrganizerDlgMode::SETTINGS);
    QVERIFY(dlg);
    auto* box = named<QCheckBox>(*dlg, "settings-save-last-menu");
    box->setChecked(false);
    auto* radio = named<QRadioButton>(*dlg, "settings-small-icons"); // not chosen
    QVERIFY(!radio->isChecked());
    const QImage shot = dlg->grab().toImage();
    const QColor window = shot.pixelColor(dlg->width() - 3, dlg->height() - 3);

    QStyleOptionButton option;
    option.initFrom(box);
    const QRect box_indicator = in_window(
        box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box), dlg.get());
    option.initFrom(radio);
    const QRect radio_indicator = in_window(
        radio, radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio),
        dlg.get());
    const double box_contrast = boundary_contrast(shot, box_indicator, window);
    const double radio_contrast = boundary_contrast(shot, radio_indicator, window);
    QVERIFY2(box_contrast >= 3.0, qPrintable(QString("check box: %1:1").arg(box_contrast)));
    QVERIFY2(radio_contrast >= 3.0, qPrintable(QString("radio button: %1:1").arg(radio_contrast)));
}

void TestContrast::list_check_boxes_stand_out_on_every_row_data() {
    check_boxes_and_radio_buttons_stand_out_data();
}

// The categories pane's app list: its rows alternate in colour, and the
// unchecked box of each stands out of its own row.
void TestContrast::list_check_boxes_stand_out_on_every_row() {
    QFETCH(QByteArray, appearance);
    const ScopedEnv look("OMBRIX_APPEARANCE", appearance);
    Platform::apply_system_appearance();
    auto dlg = organizer(OrganizerDlgMode::ORGANIZE_CATEGORIES);
    QVERIFY(dlg);
    auto* list = named<QListWidget>(*dlg, "cat-pane-apps");
    QVERIFY(list->alternatingRowColors());
    const QImage shot = list->viewport()->grab().toImage();
    RowOptions delegate;
    QSet<QRgb> grounds;
    for (int row = 0; row < 4; ++row) {
        QListWidgetItem* item = list->item(row);
        QVERIFY(item->checkState() == Qt::Unchecked);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(item);
        option.widget = list;
        option.decorationSize = list->iconSize().isValid()
                                    ? list->iconSize()
                                    : QSize(list->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                            list->style()->pixelMetric(QStyle::PM_SmallIconSize));
        delegate.initStyleOption(&option, list->model()->index(row, 0));
        const QRect indicator =
            list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QVERIFY(!indicator.isEmpty());
        const QColor ground = shot.pixelColor(option.rect.right() - 2, option.rect.center().y());
        grounds.insert(ground.rgb());
        const double measured = boundary_contrast(shot, indicator, ground);
        QVERIFY2(
            measured >= 3.0,
            qPrintable(QString("row %1 on %2: %3:1").arg(row).arg(ground.name()).arg(measured)));
    }
    QCOMPARE(grounds.size(), 2); // both row colours measured
}

void TestContrast::disabled_buttons_look_disabled_data() {
    check_boxes_and_radio_buttons_stand_out_data();
}

// Select and Deselect of the categories pane: with an unchecked app row
// current, Select is enabled and Deselect is not, and it shows.
void TestContrast::disabled_buttons_look_disabled() {
    QFETCH(QByteArray, appearance);
    const ScopedEnv look("OMBRIX_APPEARANCE", appearance);
    Platform::apply_system_appearance();
    auto dlg = organizer(OrganizerDlgMode::ORGANIZE_CATEGORIES);
    QVERIFY(dlg);
    dlg->selectAppCategory("Games");
    named<QListWidget>(*dlg, "cat-pane-apps")->setCurrentRow(0); // Calculator: not in Games
    auto* select = named<QPushButton>(*dlg, "cat-pane-select");
    auto* deselect = named<QPushButton>(*dlg, "cat-pane-deselect");
    QVERIFY(select->isEnabled());
    QVERIFY(!deselect->isEnabled());
    const QImage shot = dlg->grab().toImage();
    const QColor window = shot.pixelColor(dlg->width() - 3, dlg->height() - 3);

    const QRect enabled_rect = in_window(select, select->rect(), dlg.get());
    const QRect disabled_rect = in_window(deselect, deselect->rect(), dlg.get());
    const double enabled_label = label_contrast(shot, enabled_rect);
    const double disabled_label = label_contrast(shot, disabled_rect);
    QVERIFY2(enabled_label >= 4.5, qPrintable(QString("enabled label: %1:1").arg(enabled_label)));
    QVERIFY2(
        disabled_label < enabled_label * 0.6,
        qPrintable(
            QString("disabled label %1:1, enabled %2:1").arg(disabled_label).arg(enabled_label)));
    // The enabled button's edge stands out of the window.
    const double edge = boundary_contrast(shot, enabled_rect.adjusted(0, 0, 0, 0), window);
    QVERIFY2(edge >= 3.0, qPrintable(QString("button edge: %1:1").arg(edge)));
}

void TestContrast::default_app_icon_stands_out_data() {
    check_boxes_and_radio_buttons_stand_out_data();
}

// The picture of an app without an icon of its own stands out of every
// background it is shown on (list rows of both colours, the window), at
// the sizes of the organizer's lists, the search window and the sheet.
void TestContrast::default_app_icon_stands_out() {
    QFETCH(QByteArray, appearance);
    const ScopedEnv look("OMBRIX_APPEARANCE", appearance);
    Platform::apply_system_appearance();
    const QImage icon(Programs::get_default_icon_path());
    QVERIFY(!icon.isNull());
    const QPalette palette = QApplication::palette();
    for (const int size : {16, 24, 64}) {
        const QImage scaled = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        QRect tile; // its opaque part
        for (int y = 0; y < scaled.height(); ++y) {
            for (int x = 0; x < scaled.width(); ++x) {
                if (qAlpha(scaled.pixel(x, y)) > 128) {
                    tile |= QRect(x, y, 1, 1);
                }
            }
        }
        for (const QPalette::ColorRole role :
             {QPalette::Base, QPalette::AlternateBase, QPalette::Window}) {
            const QColor ground = palette.color(QPalette::Active, role);
            QImage canvas(size + 8, size + 8, QImage::Format_ARGB32);
            canvas.fill(ground);
            QPainter painter(&canvas);
            painter.drawImage(QPoint(4, 4), scaled);
            painter.end();
            const double measured = boundary_contrast(canvas, tile.translated(4, 4), ground);
            QVERIFY2(measured >= 3.0,
                     qPrintable(
                         QString("%1 px on %2: %3:1").arg(size).arg(ground.name()).arg(measured)));
        }
    }
}

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
