/*
 * Connects an InputField's hooks for typing, pasting, entering and leaving to CurrencyRules.
 * value_ holds the last converted and clamped value. left() converts the text and shows the
 * result, entered() rewrites value_ as edit text, and paintEvent draws value_ in the locale's
 * format while the field is unfocused. keepTextOnEntry_ links a failed left() to the next
 * entered(), so the clerk's text survives when the focus comes back.
 */
#include "currency_field.h"

#include "currency_rules.h"
#include "error_box.h"
#include "field_fonts.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionFrame>

using namespace CurrencyRules;

CurrencyField::CurrencyField(QWidget* parent) : InputField(parent) {
    setFont(fieldFont(16));
    setMaxLength(kMaxLength);
    QPalette editing = palette();
    // Maroon applies only to the focused edit text; the unfocused paint sets black itself.
    editing.setColor(QPalette::Text, QColor(128, 0, 0));
    setPalette(editing);
}

double CurrencyField::Value() {
    const auto converted = convert(normalise(text()));
    // Reading also updates value_, so displayedText follows the text even when the field was never
    // left.
    value_ = converted ? clamp(*converted) : kMinValue;
    return value_;
}

void CurrencyField::setFromText(const QString& text) {
    const QString normalised = normalise(text);
    const auto converted = convert(normalised);
    // Nothing has been assigned yet at this point, so a failed conversion leaves the value and the
    // text untouched.
    if (!converted)
        throw UserError(conversionErrorMessage(normalised));
    showValue(clamp(*converted));
}

void CurrencyField::Clear() {
    // An empty text normalises to "0", so Clear sets the value to 0 and the edit text to empty.
    setFromText(QString());
}

QString CurrencyField::displayedText() const {
    return CurrencyRules::displayText(value_);
}

bool CurrencyField::mayBeLeft() {
    const QString normalised = normalise(text());
    // Only checks whether the text converts; the value itself is stored by left() when the focus
    // actually goes.
    if (convert(normalised))
        return true;
    setFocus();
    selectAll();
    showErrorBox(conversionErrorMessage(normalised));
    return false;
}

void CurrencyField::showValue(double value) {
    value_ = value;
    setText(editText(value_));
    update();
}

QChar CurrencyField::translateTyped(QChar typed) const {
    // A full stop, a comma and the thousands separator all type the locale's decimal separator.
    if (typed == QLatin1Char('.') || typed == QLatin1Char(',') || typed == thousandsSeparator())
        return decimalSeparator();
    return typed;
}

void CurrencyField::typeCharacter(QChar character) {
    // The text the insert would produce is built first and tested, so nothing changes when it is
    // refused.
    if (character.unicode() <= 255) {
        QString resulting = text();
        if (hasSelectedText())
            resulting.replace(selectionStart(), selectedText().size(), character);
        else
            resulting.insert(cursorPosition(), character);
        if (!acceptsTyped(resulting)) {
            refuse();
            return;
        }
    }
    insert(QString(character)); // characters above 255 (an input method's) go in untested
}

void CurrencyField::pasteText() {
    const QString before = text();
    insert(clipboardLine());
    const auto converted = convert(normalise(text()));
    if (converted) {
        value_ = clamp(*converted); // the pasted text stays as it is until the field is left
        return;
    }
    // A paste that does not convert is undone completely, and the restored text is selected.
    setText(before);
    selectAll();
    setFocus();
    refuse();
}

void CurrencyField::refuse() {
    QApplication::beep();
    emit refused();
}

void CurrencyField::entered() {
    // Set by a failed left(): this entry keeps the clerk's text instead of overwriting it with the
    // old value.
    if (keepTextOnEntry_) {
        keepTextOnEntry_ = false;
        return;
    }
    setText(editText(value_));
}

void CurrencyField::left() {
    const QString normalised = normalise(text());
    const auto converted = convert(normalised);
    if (converted) {
        showValue(clamp(*converted));
        return;
    }
    // The field keeps its text and takes the focus back; the clerk corrects it first.
    keepTextOnEntry_ = true;
    setFocus();
    selectAll();
    throw UserError(conversionErrorMessage(normalised));
}

void CurrencyField::paintEvent(QPaintEvent* event) {
    // While focused, Qt draws the edit text; unfocused, the style draws only the panel, and
    // displayedText is painted right-aligned, one pixel in from the right.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(area.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter,
                     displayedText());
}
