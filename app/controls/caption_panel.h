#pragma once

#include <QFrame>

// A movable panel under a caption bar with a close button. The close button acts when any
// mouse button is pressed and released over it, and only hides the panel; dragging the
// caption bar moves the panel. Hiding it while one of its fields has the focus leaves no
// control focused.
class CaptionPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 24;

    CaptionPanel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    QRect closeButtonRect() const;
    void hidePanel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool inDragArea(const QPoint& point) const;

    QString caption_;
    bool closePressed_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};
