#include "ui/resources.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

inline void InitTarnQrc() {
    Q_INIT_RESOURCE(tarn);
}

namespace tarn {

void InitUiResources() {
    static const bool done = [] {
        InitTarnQrc();
        return true;
    }();
    (void)done;
}

QPixmap PictureAt(int id, int width, int height) {
    const auto resource = FindPicture(id);
    if (!resource) return {};
    InitUiResources();
    // Drawn at the screen's device pixels (QT_SCALE_FACTOR, high-density screens), not
    // scaled up afterwards, so that every picture stays sharp.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image(qCeil(width * ratio), qCeil(height * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromLatin1(resource->source));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap Picture(int id) {
    static QHash<int, QPixmap> cache;
    auto found = cache.find(id);
    if (found != cache.end()) return *found;
    const auto resource = FindPicture(id);
    if (!resource) return {};
    QPixmap pixmap = PictureAt(id, resource->width, resource->height);
    cache.insert(id, pixmap);
    return pixmap;
}

QIcon WindowIcon() {
    // Window systems pick the size they show; X11 drops an icon that offers only a large one.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(PictureAt(kIconId, size, size));
    return icon;
}

QCursor HandCursor() {
    return QCursor(Picture(kHandCursorId), kHandCursorHotX, kHandCursorHotY);
}

QImage BusyFrame(const AnimationResource& a, int frame) {
    // A segment a quarter of the bar wide runs from left to right once per cycle, with a
    // lighter trail, on white.
    QImage image(a.width, a.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int segment = a.width / 4;
    const int travel = a.width + segment;
    const int head = (frame % a.frames) * travel / (a.frames - 1);
    const QColor accent(0, 120, 215);
    const QColor trail(153, 201, 239);
    painter.fillRect(QRect(head - segment - segment / 2, 0, segment / 2, a.height), trail);
    painter.fillRect(QRect(head - segment, 0, segment, a.height), accent);
    return image;
}

bool RegisterBundledFont() {
    InitUiResources();
    bool loaded = true;
    for (const char* file : kFontFiles)
        loaded &= QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0;
    for (const char* face : {"Segoe UI", "Segoe WP", "MS Shell Dlg"})
        QFont::insertSubstitution(QString::fromLatin1(face),
                                  QString::fromLatin1(kBundledFontFamily));
    // The headings ask for the semilight face at weight 400; the Light face is the nearest.
    QFont::insertSubstitution(QStringLiteral("Segoe UI Semilight"),
                              QString::fromLatin1(kBundledLightFamily));
    return loaded;
}

}  // namespace tarn
