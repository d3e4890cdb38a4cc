#pragma once

#include "dialogs/CommonDlg.h"

#include <optional>

class QLabel;

// A message with an OK button. Opened as a sheet of its window, or, with
// is_popup and no parent, as a free-standing window through show_modal().
class MessageBox : public CommonDlg {
    Q_OBJECT
public:
    MessageBox(QWidget* parent, const QString& message_text,
               const QString& message_informative_text = QString(), bool is_popup = false,
               bool alert = false, std::optional<int> height = std::nullopt);

    QLabel* textLabel() const { return text_label_; }
    QLabel* informativeLabel() const { return informative_label_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyStyle();

    QLabel* text_label_ = nullptr;
    QLabel* informative_label_ = nullptr;
};

// Shows a message box as a free-standing window with the glass material and
// without title-bar buttons. Returns at once; the caller listens to the box's
// accepted signal. The box deletes itself when closed.
void show_modal(MessageBox* msgbox);
