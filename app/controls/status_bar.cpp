/*
 * Lays out two sunken labels by hand and drives panel 0's highlight with a QVariantAnimation that
 * runs from 1 to 0 over kHighlightMs. setPanelText logs panel 0's text, restarts the animation and
 * paints full strength at once. Each animation step recolours the label's palette, and the
 * finished signal gives the label back the inherited palette.
 */
#include "status_bar.h"

#include "log_categories.h"

namespace {
constexpr int kFirstPanelWidth = 400;
const QColor kHighlightColour(255, 221, 87); // a warm yellow, the strongest point of the fade
} // namespace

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

    // Value 1 is the full yellow and 0 the plain background; with InQuad easing the colour stays
    // near yellow at first and falls off quickly toward the end.
    highlight_.setStartValue(1.0);
    highlight_.setEndValue(0.0);
    highlight_.setDuration(kHighlightMs);
    highlight_.setEasingCurve(QEasingCurve::InQuad);
    connect(&highlight_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { paintHighlight(value.toReal()); });
    connect(&highlight_, &QVariantAnimation::finished, this, [this] { paintHighlight(0); });
}

void StatusBar::setPanelText(int panel, const QString& text) {
    panels_.at(panel)->setText(text);
    if (panel != 0)
        return;
    qCInfo(lcStatus).noquote() << text;
    highlight_.stop();
    highlight_.start();
    // Full strength is painted immediately rather than at the first animation step, so a rewrite
    // shows yellow straight away even while an earlier fade is running.
    paintHighlight(1.0);
}

QColor StatusBar::statusBackground() const {
    return panels_[0]->palette().color(QPalette::Window);
}

void StatusBar::paintHighlight(qreal strength) {
    QLabel* label = panels_[0];
    const QColor base = palette().color(QPalette::Window);
    // Strength 0 drops the label's own palette and its background fill, so it shows its parent's
    // colours again.
    if (strength <= 0) {
        label->setAutoFillBackground(false);
        label->setPalette(QPalette());
        return;
    }
    // The mix is linear from the bar's Window colour toward the yellow; for example a base red of
    // 240 at strength 0.5 gives 240 + (255 - 240) * 0.5 = 247.
    const auto mix = [strength](int from, int to) { return int(from + (to - from) * strength); };
    QPalette lit = label->palette();
    lit.setColor(QPalette::Window, QColor(mix(base.red(), kHighlightColour.red()),
                                          mix(base.green(), kHighlightColour.green()),
                                          mix(base.blue(), kHighlightColour.blue())));
    label->setPalette(lit);
    label->setAutoFillBackground(true);
}

void StatusBar::resizeEvent(QResizeEvent*) {
    // Panel 0 keeps a fixed 400 pixels; panel 1 starts at x 400 and gets width() - 400.
    panels_[0]->setGeometry(0, 0, kFirstPanelWidth, height());
    panels_[1]->setGeometry(kFirstPanelWidth, 0, width() - kFirstPanelWidth, height());
}
