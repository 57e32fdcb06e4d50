#pragma once

#include <QTabBar>
#include <QTabWidget>

// Page tabs drawn as flat buttons, 27 pixels high: the selected page's tab stands out as a
// pressed button, the others are plain captions that light up under the mouse.
class FlatTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 27;
    explicit FlatTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};

// The page control: pages under a row of flat tab buttons.
class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
};
