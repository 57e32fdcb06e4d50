#include "status_bar.h"

namespace {
constexpr int kFirstPanelWidth = 400;
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(1, 0, 1, 0);
        panels_[i] = label;
    }
    panels_[0]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panels_[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void StatusBar::resizeEvent(QResizeEvent*) {
    panels_[0]->setGeometry(0, 0, kFirstPanelWidth, height());
    panels_[1]->setGeometry(kFirstPanelWidth, 0, width() - kFirstPanelWidth, height());
}
