#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Carries preference changes from the organizer's settings pane.
class UserPrefSignals : public QObject {
    Q_OBJECT
signals:
    void prefChanged(const QString& name, const QVariant& new_value, const QVariant& old_value);
};
