#pragma once

#include <QTabBar>
#include <QTabWidget>

#include <functional>

// Asked before the clerk changes the page; false keeps the page as it is.
using PageChangeGuard = std::function<bool()>;

// Page tabs drawn as flat buttons, 27 pixels high: the selected page's tab stands out as a
// pressed button, the others are plain captions that light up under the mouse.
class FlatTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 27;
    explicit FlatTabBar(QWidget* parent = nullptr);
    void setPageChangeGuard(PageChangeGuard guard) { guard_ = std::move(guard); }

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pageMayChange() const { return !guard_ || guard_(); }
    PageChangeGuard guard_;
};

// The page control: pages under a row of flat tab buttons. Every route the clerk has to
// another page (a tab click, the wheel over the tabs, the arrow keys on them, Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+PageUp/PageDown) first asks the guard.
class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
    void setPageChangeGuard(PageChangeGuard guard);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PageChangeGuard guard_;
};
