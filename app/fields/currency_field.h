#pragma once

#include "input_field.h"

// A money field: a value from 0 to 999999 with two decimals. Unfocused it shows the value
// with thousands separators, right-aligned in black; focused it edits it in maroon, plain
// ("0.##", empty for 0). Typing refuses, with a beep, characters that would not leave a
// non-negative number; the text becomes the value when the field is left, pasted into,
// set from a text or read.
class CurrencyField : public InputField {
    Q_OBJECT
public:
    explicit CurrencyField(QWidget* parent = nullptr);

    // Reading never fails: a text that does not convert reads as 0.
    double Value();
    // Sets the value from a text; a text that is no number raises UserError and leaves
    // value and text as they were.
    void setFromText(const QString& text);
    void Clear();

    QString displayedText() const;

    // Whether the focus may leave the field. While its text does not convert, it may not:
    // the error box says why, and the field keeps the focus with its text selected.
    bool mayBeLeft();

signals:
    // A typed or pasted text was refused; the system beep has sounded.
    void refused();

protected:
    QChar translateTyped(QChar typed) const override;
    void typeCharacter(QChar character) override;
    void pasteText() override;
    void entered() override;
    void left() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showValue(double value);
    void refuse();

    double value_ = 0;
    bool keepTextOnEntry_ = false;
};
