// Draws the program's pictures: the banner, the two button glyphs and the icon sizes.
// Run by hand when a picture changes; the PNGs are committed (see make_pictures.sh).
//   draw-pictures OUTPUT_DIR QR_CODE.png
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Qt tries the listed families in turn, so the first one installed is the one used.
QFont cjkFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// ARGB32 filled with transparency, so any pixel left unpainted stays see-through in the saved PNG.
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The banner is 600 by 130. The gradient runs diagonally from the top-left corner to the
// bottom-right one.
QImage banner(const QImage& qrCode) {
    QImage image = canvas(600, 130);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 600, 130);
    sky.setColorAt(0, QColor(0x0B, 0x4F, 0xA8));
    sky.setColorAt(1, QColor(0x2A, 0x8B, 0xE6));
    p.fillRect(image.rect(), sky);
    // The cashier product's round logo.
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // A white disc of radius 46 under a blue disc of radius 38, both centred at (65, 65), leaves a
    // white ring 8 pixels wide. The letter's box 19..111 is that ring's bounding square (65 - 46 =
    // 19).
    p.drawEllipse(QPointF(65, 65), 46, 46);
    p.setBrush(QColor(0x0B, 0x4F, 0xA8));
    p.drawEllipse(QPointF(65, 65), 38, 38);
    p.setPen(Qt::white);
    p.setFont(cjkFont(40, true));
    p.drawText(QRectF(19, 19, 92, 92), Qt::AlignCenter, QStringLiteral("P"));
    // Title and the invitation to VIP users.
    p.setFont(cjkFont(30, true));
    // Both text boxes are 340 wide and start at 130 and 132, so they end at 470 and 472. This
    // keeps them clear of the card at 482.
    p.drawText(QRectF(130, 22, 340, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Pelmora收银入库盘点"));
    p.setFont(cjkFont(15));
    p.setPen(QColor(0xFF, 0xE0, 0x82));
    p.drawText(QRectF(132, 74, 340, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("VIP用户请扫码联系客服，享专属服务"));
    // The QR code of the maker's address, on a white card at the right.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The 110-square card holds the code inset 5 pixels on each side. drawImage scales the loaded
    // picture to the 100-square target whatever its own size.
    p.drawRoundedRect(QRectF(482, 10, 110, 110), 6, 6);
    p.drawImage(QRectF(487, 15, 100, 100), qrCode);
    return image;
}

QImage saveGlyph() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel coordinates put 1-pixel lines on pixel centres, so antialiasing keeps them
    // sharp.
    p.setPen(QPen(QColor(0x6B, 0x4A, 0x1E), 1));
    p.setBrush(QColor(0xF5, 0xD7, 0x8E));
    p.drawRect(QRectF(0.5, 3.5, 12, 9)); // envelope
    // Lines from the two top corners meet at (6.5, 8.5) to draw the flap.
    p.drawLine(QPointF(0.5, 3.5), QPointF(6.5, 8.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(6.5, 8.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x9E, 0x3A)); // plus sign
    // Two 2-by-8 bars cross at (12, 12), so the plus overlaps the envelope's lower-right corner.
    p.drawRect(QRectF(11, 8, 2, 8));
    p.drawRect(QRectF(8, 11, 8, 2));
    return image;
}

QImage stocktakeGlyph() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 6.5, 15, 9)); // table
    // Lines at 9.5 and 12.5 split the table into three rows, and the line at 5.5 splits it into
    // two columns.
    p.drawLine(QPointF(0.5, 9.5), QPointF(15.5, 9.5));
    p.drawLine(QPointF(0.5, 12.5), QPointF(15.5, 12.5));
    p.drawLine(QPointF(5.5, 6.5), QPointF(5.5, 15.5));
    // The shaft runs from x 2 to 9 between y 4 and 5.5, and the head goes from (9, 1) to the tip
    // at (14, 4.5) and down to (9, 8). Being drawn last, it covers the table's top edge.
    QPainterPath arrow; // green arrow over it
    arrow.moveTo(2, 4);
    arrow.lineTo(9, 4);
    arrow.lineTo(9, 1);
    arrow.lineTo(14, 4.5);
    arrow.lineTo(9, 8);
    arrow.lineTo(9, 5.5);
    arrow.lineTo(2, 5.5);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x9E, 0x3A));
    p.drawPath(arrow);
    return image;
}

QImage icon(int size) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is laid out on a 16-unit grid scaled by s, so every size keeps the same
    // proportions. For example, size 48 gives s = 3 and a corner radius of 9.
    const qreal s = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x6F, 0xD1)); // blue rounded square
    p.drawRoundedRect(QRectF(0, 0, size, size), 3 * s, 3 * s);
    // With the origin at the centre, each tool is drawn in its own ±45° rotation. save and restore
    // keep each rotation off the other tool.
    p.translate(size / 2.0, size / 2.0);
    // Screwdriver.
    p.save();
    p.rotate(45);
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.drawRoundedRect(QRectF(-1.4 * s, 1 * s, 2.8 * s, 5.5 * s), 0.8 * s, 0.8 * s);
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRect(QRectF(-0.5 * s, -6 * s, 1 * s, 7 * s));
    p.restore();
    // Wrench.
    p.save();
    p.rotate(-45);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-0.9 * s, -3 * s, 1.8 * s, 9 * s));
    p.drawEllipse(QPointF(0, -4.5 * s), 2.6 * s, 2.6 * s);
    // Painting the background blue over the ring's top (y from -7.5s to -4.5s, the handle's width)
    // cuts the wrench's open jaw.
    p.setBrush(QColor(0x1F, 0x6F, 0xD1));
    p.drawRect(QRectF(-0.9 * s, -7.5 * s, 1.8 * s, 3 * s));
    p.restore();
    return image;
}

} // namespace

// The QGuiApplication must exist before text can be painted with fonts. Exit 2 means wrong
// arguments, and 1 means a picture failed to save.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QImage qrCode(QString::fromLocal8Bit(argv[2]));
    bool ok = banner(qrCode).save(out.filePath(QStringLiteral("banner.png")));
    // save is evaluated before "&& ok", so every picture is still written after an earlier
    // failure, and ok stays false once any save fails.
    ok = saveGlyph().save(out.filePath(QStringLiteral("save_glyph.png"))) && ok;
    ok = stocktakeGlyph().save(out.filePath(QStringLiteral("stocktake_glyph.png"))) && ok;
    for (const int size : {16, 24, 32, 48, 64, 72, 96, 128})
        ok = icon(size).save(out.filePath(QStringLiteral("icon_%1.png").arg(size))) && ok;
    return ok ? 0 : 1;
}
