/*
 * Builds the info window for one app or one app category. Both constructors work in the same
 * order: buildHeader makes the form, addDividerRow and addValue append rows to it, and applyStyle
 * comes last because it restyles what the rows created. Values are shown in SheetText widgets,
 * which report the height their text needs at a given width, and fitHeight turns that into the
 * window's height on show. The pin button and the option boxes store through Edits at once, under
 * the app key kept at construction, so there is nothing to save on closing.
 */
#include "dialogs/PropertySheet.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "dialogs/DialogController.h"
#include "dialogs/Divider.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace {

// An 11 pixel copy of the application's font; the application's own font stays as it is.
QFont small_font() {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

// Qt gives the highest ratio among the screens here, so with mixed screens the double-size
// pictures are chosen even for a sheet on an ordinary one.
bool is_retina() {
    return qApp && qApp->devicePixelRatio() >= 2.0;
}

// The app's picture: the double-size file on a screen of scale 2 or more,
// the default image when the standard file is missing.
QPixmap app_picture(const AppInfo& info) {
    if (!QFileInfo::exists(info.iconpath)) {
        return Visual::create_pixmap(QStringLiteral("macwnd"));
    }
    QPixmap picture(is_retina() ? info.iconpath2x : info.iconpath);
    // The existence test above covers the standard file only, so a double-size file that is
    // missing or unreadable falls back to the standard one here.
    if (picture.isNull()) {
        picture.load(info.iconpath);
    }
    // Set on the fallback too: a 64 pixel file then counts as 32 points, and buildHeader scales it
    // to 128 pixels, so it still takes 64 points.
    if (is_retina()) {
        picture.setDevicePixelRatio(2.0);
    }
    return picture;
}

// An unreadable file gives a null pixmap, which buildHeader accepts by leaving the icon label
// empty.
QPixmap category_picture() {
    const QString file = Paths::image(is_retina() ? QStringLiteral("appcat128.png")
                                                  : QStringLiteral("appcat64.png"));
    QPixmap picture(file);
    if (picture.isNull()) {
        std::printf("PropertySheet.setUpWindow(): Image not found. Error: %s\n",
                    qPrintable(QStringLiteral("cannot read '%1'").arg(file)));
        std::fflush(stdout);
    } else if (is_retina()) {
        picture.setDevicePixelRatio(2.0);
    }
    return picture;
}

// The field name is used four times: option_of matches on it, and it is the box's object name, its
// key in options_ and the name handed to Edits::set_option. A changed name has to change in all of
// them.
const struct {
    const char* field;
    const char* text;
} LAUNCH_OPTIONS[] = {{"newinstc", "Open a new instance even if one is already running"},
                      {"runbkgd", "Run in the background"},
                      {"hideapp", "Hide the app window"}};

// A name that is neither of the first two gives hideapp, so another launch option needs its own
// branch here. The pointer leads into the entry passed in and lasts no longer than it.
bool* option_of(AppEntry& entry, const QString& field) {
    if (field == QLatin1String("newinstc")) {
        return &entry.newinstc;
    }
    if (field == QLatin1String("runbkgd")) {
        return &entry.runbkgd;
    }
    return &entry.hideapp;
}

} // namespace

SheetText::SheetText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would drop selection by
    // keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A long path may hold no spaces; breaking anywhere keeps it readable, as there is no
    // horizontal scroll bar.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);
    setPlainText(text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the layouts ask heightForWidth instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SheetText::selectedText() const {
    // QTextCursor separates paragraphs with U+2029, not with a newline.
    return textCursor().selectedText();
}

int SheetText::heightForWidth(int width) const {
    // The document laid out at that width, as the widget would show it.
    QTextDocument laid_out;
    // Font, margin and wrapping must match what the constructor sets on the widget, or the
    // measured height differs from the drawn one.
    laid_out.setDefaultFont(font());
    laid_out.setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid_out.setDefaultTextOption(option);
    laid_out.setPlainText(toPlainText());
    // At least 1, because a negative text width would turn wrapping off in QTextDocument.
    laid_out.setTextWidth(std::max(1, width - 2 * frameWidth()));
    // Rounded up so the last line is not cut: 42.4 becomes 43, plus the frame above and below.
    return static_cast<int>(std::ceil(laid_out.size().height())) + 2 * frameWidth();
}

QSize SheetText::sizeHint() const {
    // Until the widget has a real width, 200 stands in, so that the text is not measured at one
    // letter a line.
    const int width = this->width() > 1 ? this->width() : 200;
    return {width, heightForWidth(width)};
}

QSize SheetText::minimumSizeHint() const {
    return {40, fontMetrics().height()};
}

void SheetText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // Another width may take another number of lines.
    if (height() != heightForWidth(width())) {
        // Asks the layout to measure again, and only when the height is off, so a settled layout
        // is left alone.
        updateGeometry();
    }
}

PropertySheet::PropertySheet(DialogController* controller, const AppInfo& info, QWidget* parent)
    : QDialog(parent), controller_(controller), appkey_(info.appkey) {
    // The app key is already set in the initializer list; buildHeader needs it, since setPinLook
    // looks up the pin state.
    buildHeader(app_picture(info), info.name, true);
    addDividerRow();
    addValue(Translation::text("Kind:"), info.type);
    addValue(Translation::text("Where:"), info.path);
    addValue(Translation::text("Version:"), Programs::get_app_version(info.path));
    addValue(Translation::text("App Categories:"),
             info.categories.isEmpty() ? Translation::text("(none)")
                                       : info.categories.join(QStringLiteral(", ")));
    addDividerRow();

    auto* options = new QVBoxLayout;
    options->setSpacing(14);
    // Null when the catalogue has no entry for the key; the boxes then start unticked.
    const AppEntry* entry = controller->appdata().appinfo.find(appkey_);
    for (const auto& option : LAUNCH_OPTIONS) {
        auto* box = new QCheckBox(Translation::text(option.text), this);
        box->setObjectName(QLatin1String(option.field));
        if (entry) {
            // The entry is const and option_of wants one it can point into, so a copy is read.
            AppEntry copy = *entry;
            box->setChecked(*option_of(copy, QLatin1String(option.field)));
        }
        const QString field = QLatin1String(option.field);
        // Connected after the stored value is shown; the other way round, opening the sheet would
        // already store options.
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool checked) { optionToggled(field, checked); });
        if (Programs::apps_from_desktop_entries()) {
            // A desktop entry starts as it says; the Mac's options mean nothing there.
            box->setEnabled(false);
            box->setToolTip(Translation::text("Desktop apps start as their desktop entry says."));
        }
        options_.insert(field, box);
        options->addWidget(box);
    }
    form_->addRow(options);
    applyStyle();
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { applyStyle(); });
}

PropertySheet::PropertySheet(DialogController* controller, const AppCategoryInfo& info,
                             QWidget* parent)
    : QDialog(parent), controller_(controller) {
    // Without a pin button setPinLook returns early, so the app key left empty here is never
    // looked up.
    buildHeader(category_picture(), info.name, false);
    addDividerRow();
    addValue(Translation::text("Kind:"), Translation::text("Application Category"));
    addValue(Translation::text("Number of apps:"), QString::number(info.num_apps));
    applyStyle();
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { applyStyle(); });
}

void PropertySheet::buildHeader(const QPixmap& icon, const QString& name, bool with_pin) {
    setWindowTitle(Translation::text("Info"));
    // As wide as always; as high as the values need (fitHeight).
    setFixedSize(dlgwidth, dlgheight);
    // The width between the form's side margins, 12 on each side.
    setProperty("dlgwidth", dlgwidth - 24);
    QFont font = small_font();
    setFont(font);

    form_ = new QFormLayout(this);
    form_->setContentsMargins(12, 8, 12, 12);
    form_->setSpacing(4);
    // A label stands beside the first line of its value.
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    icon_label_ = new QLabel(this);
    icon_label_->setObjectName("info-icon");
    if (!icon.isNull()) {
        // The target is in pixels: 64 at ratio 1, 128 at ratio 2, both drawn 64 points wide.
        icon_label_->setPixmap(icon.scaled(64 * icon.devicePixelRatio(),
                                           64 * icon.devicePixelRatio(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
    }
    name_ = new SheetText(name, this);
    name_->setObjectName("app-name");
    header->addWidget(icon_label_, 0, Qt::AlignTop);
    header->addWidget(name_, 1, Qt::AlignVCenter);
    if (with_pin) {
        pin_button_ = new QToolButton(this);
        pin_button_->setObjectName("pinapp-btn");
        pin_button_->setFixedSize(28, 24);
        pin_button_->setIconSize(QSize(16, 16));
        pin_button_->setAutoRaise(false);
        connect(pin_button_, &QToolButton::clicked, this, &PropertySheet::pinClicked);
        header->addWidget(pin_button_, 0, Qt::AlignTop);
        setPinLook();
    }
    form_->addRow(header);
}

void PropertySheet::addDividerRow() {
    form_->addItem(Visual::create_spacer(this, 4));
    dividers_.append(new Divider(this));
    form_->addRow(dividers_.last());
    form_->addItem(Visual::create_spacer(this, 4));
}

void PropertySheet::addValue(const QString& label, const QString& text) {
    auto* name = new QLabel(label, this);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* value = new SheetText(text, this);
    // The key is the translated label, so it depends on the language in use.
    values_.insert(label, value);
    form_->addRow(name, value);
}

// The sheet keeps its width and takes the height its rows need at that
// width, never less than its usual height.
void PropertySheet::fitHeight() {
    // Brings the layout up to date first, so the height is not taken from an earlier arrangement.
    form_->activate();
    const int needed = form_->hasHeightForWidth() ? form_->totalHeightForWidth(dlgwidth)
                                                  : form_->totalSizeHint().height();
    // If the rows need 40 more than dlgheight the window grows by 40; if they need less it stays
    // at dlgheight.
    setFixedSize(dlgwidth, std::max(dlgheight, needed));
}

void PropertySheet::showEvent(QShowEvent* event) {
    // Measured at show time, when the style sheet with its larger, bold name is in place, and
    // before the base class handles the event.
    fitHeight();
    QDialog::showEvent(event);
}

void PropertySheet::setPinLook() {
    if (!pin_button_) {
        return;
    }
    // Asked afresh each time instead of being remembered, so the button shows the state as stored.
    if (Programs::is_pinned_app(appkey_)) {
        pin_button_->setIcon(QIcon(Visual::create_pixmap(QStringLiteral("pinned"))));
        pin_button_->setToolTip(Translation::text("Unpin from Ombrix"));
    } else {
        pin_button_->setIcon(QIcon(Visual::create_pixmap(QStringLiteral("unpinned"), true)));
        pin_button_->setToolTip(Translation::text("Pin to Ombrix"));
    }
}

void PropertySheet::pinClicked() {
    // Caught here because exceptions must not pass through Qt's signal delivery. On failure the
    // button keeps its look.
    try {
        Edits::toggle_pin(appkey_);
    } catch (const OmbrixError& error) {
        // The app went away meanwhile (a folder change).
        Application::log(QStringLiteral("PropertySheet.pinClicked(): ") + error.message());
        return;
    }
    setPinLook();
}

// Stored as it is ticked, like every other change.
void PropertySheet::optionToggled(const QString& field, bool checked) {
    try {
        Edits::set_option(appkey_, field, checked);
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("PropertySheet.optionToggled(): ") + error.message());
    }
}

void PropertySheet::applyStyle() {
    const bool dark = Visual::is_dark();
    setStyleSheet(
        QStringLiteral(
            "SheetText { background: transparent; }\n"
            "SheetText#app-name { font-size: 13px; font-weight: bold; }\n"
            "QToolButton#pinapp-btn { border: none; border-radius: 4px; background: %1; }\n"
            "QToolButton#pinapp-btn:pressed { background: %2; }\n")
            .arg(dark ? QStringLiteral("#444444") : QStringLiteral("rgba(12, 12, 13, 0.1)"),
                 dark ? QStringLiteral("#7B7B7B") : QStringLiteral("rgba(12, 12, 13, 0.2)")) +
        Visual::get_basic_context_menu_style());
    // The style sheet does not reach the pin's icon or the dividers, so a theme change has to
    // renew them here.
    setPinLook();
    for (Divider* divider : dividers_) {
        divider->refresh();
    }
}
