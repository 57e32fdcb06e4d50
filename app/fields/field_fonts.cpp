#include "field_fonts.h"

#include <QStringList>

namespace {
QFont fontOf(const QStringList& families, int pixelSize) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}
} // namespace

QFont fieldFont(int pixelSize) {
    return fontOf({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")},
                  pixelSize);
}

QFont windowFont(int pixelSize) {
    // SimSun's Latin letters are half the width of its Chinese ones, and the layout counts
    // on that; Noto's monospaced CJK face keeps the same proportions.
    return fontOf({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Serif CJK SC")},
                  pixelSize);
}

QFont buttonFont(int pixelSize) {
    return fontOf({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("Noto Sans CJK SC")},
                  pixelSize);
}
