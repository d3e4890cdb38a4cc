#pragma once

#include <QFrame>

// A horizontal line as wide as the parent's dialog width, in the divider
// colour of the current appearance.
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent);
    // Re-applies the colour after an appearance change.
    void refresh();
};
