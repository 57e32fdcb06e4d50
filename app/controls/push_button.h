#pragma once

#include <QPushButton>

class ScanGuard;

// A push button as the clerk's keyboard expects it: a focused button is clicked by Enter
// when the key goes down (without Shift, Ctrl or Alt) and by Space when it comes up.
// A mouse press takes the focus only once the button is down, so when leaving the field
// before it starts a request that waits, the release arriving meanwhile still clicks.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    PushButton(const QString& text, QWidget* parent = nullptr);

    // A scanner's burst, its Enter included, clicks nothing (see ScanGuard).
    void setScanGuard(ScanGuard* guard) { scanGuard_ = guard; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ScanGuard* scanGuard_ = nullptr;
};
