#pragma once

#include "push_button.h"

// A flat button: a thin frame, lit while the mouse is over it, while it has the focus and
// while it is pressed.
class FlatButton : public PushButton {
    Q_OBJECT
public:
    using PushButton::PushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
