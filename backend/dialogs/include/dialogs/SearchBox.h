#pragma once

#include <QFrame>
#include <functional>

class QLineEdit;
class QToolButton;

// The organizer's filter field above an app list: a one-line field and a
// reset button shown while the field holds text. The frame is named
// "<name>-cntr", the field "<name>", the button "<name>-reset".
class SearchBox : public QFrame {
    Q_OBJECT
public:
    SearchBox(const QString& name, const QString& placeholder,
              std::function<void(const QString&)> text_changed, std::function<void()> reset,
              QWidget* parent);

    QString text() const;
    // Empties the field and hides the reset button (the text-changed
    // callback does not run).
    void clear();
    bool hasFocus() const;
    void reloadStyleSheet();

    QLineEdit* field() const { return field_; }
    QToolButton* resetButton() const { return reset_button_; }

private:
    QLineEdit* field_ = nullptr;
    QToolButton* reset_button_ = nullptr;
    std::function<void(const QString&)> text_changed_;
    std::function<void()> reset_;
    bool clearing_ = false;
};
