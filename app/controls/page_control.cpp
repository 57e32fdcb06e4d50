#include "page_control.h"

#include <QPainter>
#include <QStyleOptionTab>

FlatTabBar::FlatTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize FlatTabBar::tabSizeHint(int index) const {
    return {fontMetrics().horizontalAdvance(tabText(index)) + 28, kTabHeight};
}

void FlatTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int index = 0; index < count(); ++index) {
        const QRect area = tabRect(index).adjusted(0, 0, -2, -1);
        const bool selected = index == currentIndex();
        const bool hovered = area.contains(mapFromGlobal(QCursor::pos())) && underMouse();
        if (selected || hovered) {
            painter.fillRect(area, palette().color(selected ? QPalette::Light : QPalette::Midlight));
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

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new FlatTabBar(this));
    setDocumentMode(true);
}
