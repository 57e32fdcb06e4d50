#pragma once

#include <QLabel>
#include <QWidget>

#include <array>

// The status bar: panel 0 (400 px, left) is the status line the operations write their
// outcome into; panel 1 fills the rest, right-aligned.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(int panel) const { return panels_.at(panel)->text(); }
    void setPanelText(int panel, const QString& text) { panels_.at(panel)->setText(text); }
    QLabel* panel(int panel) const { return panels_.at(panel); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, 2> panels_{};
};
