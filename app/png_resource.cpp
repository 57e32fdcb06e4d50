/*
 * Reads a PNG with format detection off; a failed read gives a null pixmap.
 */
#include "png_resource.h"

#include <QImageReader>

QPixmap pngResource(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
