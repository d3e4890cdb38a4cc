/*
 * Builds icons whose image files are looked up only when the icon is first drawn or asked for a
 * pixmap. The engine then calls its function once, keeps the two paths it returns and drops the
 * function. Each request picks one of the paths by size, tries the other and then the fallback,
 * and scales what it finds. Loaded images are shared through Qt's pixmap cache.
 */
#include "dialogs/FileIcon.h"

#include "core/Application.h"
#include "core/Error.h"
#include "programs/Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

class LazyFileIconEngine : public QIconEngine {
public:
    LazyFileIconEngine(std::function<IconFiles()> files, QString fallback)
        : files_(std::move(files)), fallback_(std::move(fallback)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The image is requested in device pixels: a 32 by 32 rectangle at ratio 2 asks for 64 by
        // 64 and is drawn back into the 32 by 32 rectangle.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap image = pixmap(rect.size() * ratio, mode, state);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (files_) {
            const IconFiles files = files_();
            std_path_ = files.std_path;
            path_2x_ = files.path_2x;
            files_ = nullptr;
        }
        // A side of exactly 64 still takes std_path_; 65 or more takes path_2x_.
        const QString& file = size.width() > 64 || size.height() > 64 ? path_2x_ : std_path_;
        QPixmap image = load(file);
        if (image.isNull()) {
            image = load(file == path_2x_ ? std_path_ : path_2x_);
        }
        if (image.isNull()) {
            image = load(fallback_);
        }
        if (image.isNull() || image.size() == size) {
            return image;
        }
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return size.boundedTo(QSize(128, 128));
    }

    QIconEngine* clone() const override {
        // A copy made before the first request carries the function and runs it for itself; a
        // later copy gets the paths already found.
        auto* copy = new LazyFileIconEngine(files_, fallback_);
        copy->std_path_ = std_path_;
        copy->path_2x_ = path_2x_;
        return copy;
    }

    QString key() const override { return QStringLiteral("LazyFileIconEngine"); }

private:
    static QPixmap load(const QString& file) {
        if (file.isEmpty()) {
            return {};
        }
        QPixmap image;
        // Only images that loaded are cached, so a missing file is tried again on the next
        // request.
        if (!QPixmapCache::find(file, &image) && image.load(file)) {
            QPixmapCache::insert(file, image);
        }
        return image;
    }

    std::function<IconFiles()> files_; // until asked once
    QString std_path_;
    QString path_2x_;
    QString fallback_;
};

} // namespace

QIcon lazy_file_icon(std::function<IconFiles()> files, const QString& fallback) {
    return QIcon(new LazyFileIconEngine(std::move(files), fallback));
}

QIcon lazy_app_icon(const QString& appkey, const QString& icons_folder, const QString& fallback) {
    return lazy_file_icon(
        [appkey, icons_folder]() -> IconFiles {
            // An error from the lookup is logged and becomes two empty paths, which leads pixmap()
            // to the fallback.
            try {
                const AppIcon files = Programs::icon_for_menu(appkey, icons_folder);
                return {files.std_path, files.path_2x};
            } catch (const OmbrixError& error) {
                Application::log(QStringLiteral("lazy_app_icon(): ") + error.message());
                return {};
            }
        },
        fallback);
}
