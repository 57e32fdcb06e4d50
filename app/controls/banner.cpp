/*
 * A centred label that scales its picture to fit and reports left clicks.
 */
#include "banner.h"

#include <QMouseEvent>

Banner::Banner(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setScaledContents(true);
}

void Banner::mouseReleaseEvent(QMouseEvent* event) {
    // The release must be inside the banner, so pressing and then dragging off it clicks nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
