#pragma once

#include "programs/Programs.h"

#include <QObject>
#include <QThread>
#include <QWidget>

class QProgressBar;

// Signals of the icon build; they reach the GUI thread queued.
class BuildOmbrixSignals : public QObject {
    Q_OBJECT
signals:
    void init_progress_signal(int count);                // apps to process
    void build_progress_signal(int done);                // apps processed so far
    void build_finished_signal(const AppIconMap& icons); // app key -> icon of every app
};

// Makes every app's icon anew on its own thread. It only reads appinfo; the
// record does not change meanwhile, because the front end is not served
// until the build has finished.
class BuildOmbrixWorker : public QThread {
    Q_OBJECT
public:
    BuildOmbrixWorker(BuildOmbrixSignals* signals_object, QStringList appkeys);

protected:
    void run() override;

private:
    BuildOmbrixSignals* signals_;
    QStringList appkeys_;
};

// The set-up window shown while the catalogue is built from scratch: a
// banner, "Setting up the Ombrix…" and a progress bar.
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
