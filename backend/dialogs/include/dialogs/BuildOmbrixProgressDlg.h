#pragma once

#include <QWidget>

class QProgressBar;

// The set-up window shown while the catalogue is built from scratch: a
// banner, "Setting up Ombrix…" and a progress bar.
class BuildOmbrixProgressDlg : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int dlgwidth MEMBER dlgwidth)
public:
    explicit BuildOmbrixProgressDlg(QWidget* parent = nullptr);

    int dlgwidth = 360;

    QProgressBar* progressBar() const { return progress_; }

public slots:
    void initProgressBar(int maximum);
    void updateProgressBar(int value);

private:
    QProgressBar* progress_ = nullptr;
};
