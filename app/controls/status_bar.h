#pragma once

#include <QColor>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <array>

// The status bar: panel 0 (400 px, left) is the status line the operations write their
// outcome into; panel 1 fills the rest, right-aligned. Each time panel 0 is written, even
// with the text it already shows, its background lights up and fades back over
// kHighlightMs, so a new message never looks like the last one.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 600;

    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(int panel) const { return panels_.at(panel)->text(); }
    void setPanelText(int panel, const QString& text);
    QLabel* panel(int panel) const { return panels_.at(panel); }
    // Whether panel 0's highlight is still fading.
    bool isHighlighted() const { return highlight_.state() == QAbstractAnimation::Running; }
    // Panel 0's background colour as it is drawn now.
    QColor statusBackground() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintHighlight(qreal strength);

    std::array<QLabel*, 2> panels_{};
    QVariantAnimation highlight_;
};
