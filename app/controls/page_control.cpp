/*
 * Puts a tab bar that paints itself under a QTabWidget and hands one PageChangeGuard to both. The
 * bar asks the guard for a left click on another tab, for the wheel and for the navigation keys;
 * the widget asks it for the Ctrl chords that switch pages. When the guard says no, the event is
 * accepted and dropped, so Qt's base handling never changes the page. PageControl keeps its own
 * copy of the guard because the bar's copy is private.
 */
#include "page_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QWheelEvent>

FlatTabBar::FlatTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize FlatTabBar::tabSizeHint(int index) const {
    // The width is the caption's advance plus 28 pixels of padding; the height is fixed at 27.
    return {fontMetrics().horizontalAdvance(tabText(index)) + 28, kTabHeight};
}

void FlatTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int index = 0; index < count(); ++index) {
        // Trimming 2 pixels on the right and 1 at the bottom leaves a gap between neighbouring tab
        // buttons.
        const QRect area = tabRect(index).adjusted(0, 0, -2, -1);
        const bool selected = index == currentIndex();
        // Hover is worked out from the cursor position at paint time; underMouse() keeps a cursor
        // over some other widget from lighting a tab.
        const bool hovered = area.contains(mapFromGlobal(QCursor::pos())) && underMouse();
        if (selected || hovered) {
            painter.fillRect(area,
                             palette().color(selected ? QPalette::Light : QPalette::Midlight));
            painter.setPen(palette().color(selected ? QPalette::Dark : QPalette::Mid));
            painter.drawRect(area.adjusted(0, 0, -1, -1));
        }
        if (hasFocus() && selected) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = area.adjusted(3, 3, -3, -3);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignCenter, tabText(index));
    }
}

void FlatTabBar::mousePressEvent(QMouseEvent* event) {
    // A left click on the tab that is already current skips the guard; any other left click asks
    // it first, including one beside the tabs, where tabAt gives -1.
    if (event->button() == Qt::LeftButton && tabAt(event->position().toPoint()) != currentIndex() &&
        !pageMayChange()) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void FlatTabBar::wheelEvent(QWheelEvent* event) {
    if (!pageMayChange()) {
        event->accept();
        return;
    }
    QTabBar::wheelEvent(event);
}

void FlatTabBar::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                       key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End;
    if (moves && !pageMayChange()) {
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new FlatTabBar(this));
    setDocumentMode(true);
}

void PageControl::setPageChangeGuard(PageChangeGuard guard) {
    guard_ = guard;
    // The guard is copied into guard_ before it is moved to the bar, so both hold the same
    // callable.
    static_cast<FlatTabBar*>(tabBar())->setPageChangeGuard(std::move(guard));
}

void PageControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Only these Ctrl chords are guarded; every other key reaches QTabWidget unchanged.
    const bool switches = control && (key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                                      key == Qt::Key_PageUp || key == Qt::Key_PageDown);
    if (switches && guard_ && !guard_()) {
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}
