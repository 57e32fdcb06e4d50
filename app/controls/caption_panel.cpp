/*
 * Draws a caption bar with a close cross on top of a boxed frame and handles the mouse on it. A
 * press on the cross arms closing, and a left press elsewhere on the bar starts a drag. The
 * release ends the drag, or hides the panel when the press armed closing and the release lands
 * over the cross. Painting, hit testing and inDragArea all use closeButtonRect, so the drawn cross
 * and its active area stay in step.
 */
#include "caption_panel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kOuterEdge = 2;
constexpr int kCloseSize = 18;
} // namespace

CaptionPanel::CaptionPanel(const QString& caption, QWidget* parent)
    : QFrame(parent), caption_(caption) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
}

QRect CaptionPanel::closeButtonRect() const {
    // Centres the cross vertically: (24 - 18) / 2 = 3 pixels from the top.
    const int top = (kCaptionHeight - kCloseSize) / 2;
    // The right edge sits 2 + 2 pixels in from the panel's side; for a panel 300 wide, x = 300 -
    // 22 = 278.
    return {width() - kOuterEdge - 2 - kCloseSize, top, kCloseSize, kCloseSize};
}

void CaptionPanel::hidePanel() {
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        focused->clearFocus(); // Qt would otherwise hand the focus to the next control
    hide();
}

bool CaptionPanel::inDragArea(const QPoint& point) const {
    // The drag band leaves out the frame edge, the line under the caption (y stays below 23) and
    // the close button.
    return point.x() >= kOuterEdge && point.x() < width() - kOuterEdge && point.y() >= kOuterEdge &&
           point.y() < kCaptionHeight - 1 && !closeButtonRect().contains(point);
}

void CaptionPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect bar(1, 1, width() - 2, kCaptionHeight - 1);
    painter.fillRect(bar, palette().color(QPalette::Mid));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(bar.adjusted(6, 0, -kCloseSize - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     caption_);
    // The cross is the button shrunk by 5 pixels on each side, an 8 by 8 square.
    const QRect cross = closeButtonRect().adjusted(5, 5, -5, -5);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void CaptionPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Any mouse button arms the close button; only the left button starts a drag.
    if (closeButtonRect().contains(point)) {
        closePressed_ = true;
    } else if (event->button() == Qt::LeftButton && inDragArea(point)) {
        dragging_ = true;
        // The grab point inside the panel is kept so that the same point stays under the cursor
        // while it moves.
        dragOffset_ = point;
    }
}

void CaptionPanel::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        move(mapToParent(event->position().toPoint()) - dragOffset_);
}

void CaptionPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Every release ends a drag; hiding needs both the press and the release over the cross.
    dragging_ = false;
    if (!closePressed_)
        return;
    closePressed_ = false;
    if (closeButtonRect().contains(event->position().toPoint()))
        hidePanel();
}
