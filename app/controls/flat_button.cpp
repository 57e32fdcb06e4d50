/*
 * Paints the button itself rather than through the style: a fill, a one-pixel frame and centred
 * text.
 */
#include "flat_button.h"

#include <QPainter>

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool lit = underMouse() || hasFocus() || isDown();
    // Pressed wins over lit: a held button fills with Midlight, a hovered or focused one with
    // Light, any other with Button; the frame is Highlight whenever the button is lit.
    painter.fillRect(rect(), palette().color(isDown() ? QPalette::Midlight
                                             : lit    ? QPalette::Light
                                                      : QPalette::Button));
    painter.setPen(palette().color(lit ? QPalette::Highlight : QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
