#include "password_field.h"

#include "field_fonts.h"

#include <QKeyEvent>
#include <QProxyStyle>

namespace {

// The mark: a small filled square from the field's font.
class PasswordMarkStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x25AA; // ▪
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

PasswordField::PasswordField(QWidget* parent) : InputField(parent) {
    auto* style = new PasswordMarkStyle;
    style->setParent(this);
    setStyle(style);
    setFont(fieldFont(15));
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCursor(Qt::IBeamCursor);
}

void PasswordField::keyPressEvent(QKeyEvent* event) {
    // Nothing typed here ever leaves the field, and a cut would only delete.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        event->accept();
        return;
    }
    InputField::keyPressEvent(event);
}

void PasswordField::typeCharacter(QChar character) {
    if (roomUnder(kMaxLength) >= 1)
        insert(QString(character));
}

QString PasswordField::limitInsertion(const QString& text) const {
    return text.size() <= roomUnder(kMaxLength) ? text : QString();
}

void PasswordField::pasteText() {
    const QString pasted = limitInsertion(clipboardLine());
    if (!pasted.isEmpty())
        insert(pasted);
}

void PasswordField::selectOnFocus() {
    setSelection(text().size(), -text().size()); // all selected, caret at the start
}
