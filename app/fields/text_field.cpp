/*
 * Implements a length-limited text field that can fold full-width characters to ASCII and briefly
 * draw a red frame over its usual look. lightFrame starts a single-shot timer, and paintEvent
 * draws the frame only while that timer runs.
 */
#include "text_field.h"

#include "field_fonts.h"

#include <QPainter>

namespace {
const QColor kLitFrameColour(0xD0, 0x1C, 0x00);
constexpr int kLitFrameWidth = 2;
} // namespace

TextField::TextField(int maxLength, QWidget* parent) : InputField(parent), maxLength_(maxLength) {
    setFont(fieldFont(15));
    frameLight_.setSingleShot(true);
    frameLight_.setInterval(kFrameLightMs);
    // The timeout only triggers a repaint, and that repaint finds the timer inactive, which erases
    // the frame.
    connect(&frameLight_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TextField::lightFrame() {
    frameLight_.start();
    update();
}

void TextField::paintEvent(QPaintEvent* event) {
    InputField::paintEvent(event);
    if (!frameLight_.isActive())
        return;
    QPainter painter(this);
    painter.setPen(QPen(kLitFrameColour, kLitFrameWidth));
    // Insetting by 1 keeps the 2-pixel pen inside the widget's bounds.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

QChar TextField::translateTyped(QChar typed) const {
    if (!foldsFullWidth_)
        return typed;
    // Full-width forms U+FF01 to U+FF5E map to ASCII by subtracting 0xFEE0: U+FF11 becomes 0x31,
    // "1".
    if (typed.unicode() >= 0xFF01 && typed.unicode() <= 0xFF5E)
        return QChar(char16_t(typed.unicode() - 0xFEE0));
    if (typed.unicode() == 0x3000)
        return QLatin1Char(' ');
    return typed;
}

void TextField::typeCharacter(QChar character) {
    if (roomUnder(maxLength_) >= 1)
        insert(QString(character));
}

QString TextField::limitInsertion(const QString& text) const {
    // qMax covers a negative room: with a limit of 13 and a program-set text of 15, the room is -2
    // and nothing is inserted.
    return text.left(qMax<qsizetype>(0, roomUnder(maxLength_)));
}

void TextField::pasteText() {
    const QString pasted = limitInsertion(clipboardLine());
    if (!pasted.isEmpty())
        insert(pasted);
}
