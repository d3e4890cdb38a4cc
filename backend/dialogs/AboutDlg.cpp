/*
 * Builds a fixed-size about window and opens the two documents it links to. The constructor lays
 * out icon, name, version and legal lines once, and gives each label an object name that its style
 * sheet uses to pick font sizes. A click on a link carries that link's address to openLink, which
 * turns it into a PDF in the resource folder and hands the path to DocViewer.
 */
#include "dialogs/AboutDlg.h"

#include "core/Application.h"
#include "core/Paths.h"
#include "dialogs/DocViewer.h"
#include "dialogs/Visual.h"
#include "translation/Translation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* centred(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The parent argument is dropped, so this is a top-level window that no parent widget deletes.
AboutDlg::AboutDlg(QWidget*) : QDialog(nullptr) {
    setWindowTitle(Application::get_app_name());
    setFixedSize(dlgwidth, dlgheight);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(14, 10, 14, 18);

    QLabel* icon = centred(this, QString(), "app-icon");
    icon->setPixmap(Visual::create_pixmap(QStringLiteral("icon64")));
    layout->addWidget(icon);
    layout->addItem(Visual::create_spacer(this, 8));
    layout->addWidget(centred(this, Application::get_app_name(), "appname"));
    layout->addItem(Visual::create_spacer(this, 7));
    layout->addWidget(centred(
        this, Translation::text("Version {}").replace("{}", Application::get_app_ver()), "appver"));
    layout->addItem(Visual::create_spacer(this, 7));
    layout->addWidget(
        centred(this, Translation::text("Copyright © 2026 The Ombrix Developers"), "copyright"));
    layout->addWidget(centred(this, Translation::text("All rights reserved."), "legal"));
    layout->addItem(Visual::create_spacer(this, 7));

    // Both placeholders are filled in one call, so a "%1" inside a translated text would not be
    // taken for a placeholder.
    const QString link = QStringLiteral("• <a href=\"%1\" style=\"text-decoration:none\">%2</a>");
    QLabel* eula =
        centred(this, link.arg("about:license", Translation::text("License Agreement")), "eula");
    QLabel* notices =
        centred(this, link.arg("about:notices", Translation::text("Acknowledgements")), "opensrc");
    for (QLabel* label : {eula, notices}) {
        // With this flag alone the links react to the mouse, but the text cannot be selected and
        // the links are not reached by keyboard. QLabel opens no link by itself here; it emits
        // linkActivated.
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(label, &QLabel::linkActivated, this, &AboutDlg::openLink);
        layout->addWidget(label);
    }

    setStyleSheet(QStringLiteral("QLabel#appver, QLabel#copyright, QLabel#legal, QLabel#eula, "
                                 "QLabel#opensrc { font-size: 10px; }\n"
                                 "QLabel#appname { font-size: 14px; font-weight: bold; }\n") +
                  Visual::get_basic_context_menu_style());
}

// The addresses compared here are the ones the constructor writes into the labels, so a change to
// one must be made in both places.
void AboutDlg::openLink(const QString& link) {
    QString document;
    if (link == QLatin1String("about:notices")) {
        document = Paths::base(QStringLiteral("NOTICES.pdf"));
    } else if (link == QLatin1String("about:license")) {
        document = Paths::base(QStringLiteral("LICENSE.pdf"));
    }
    DocViewer::open_document(document);
}
