#pragma once

#include <QObject>

// Tells the open windows that the catalogue was reloaded after a change,
// wherever the change came from: the menu, another window, a folder change.
class CatalogueSignals : public QObject {
    Q_OBJECT
signals:
    void catalogueChanged();
};
