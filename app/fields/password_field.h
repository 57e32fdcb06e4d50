#pragma once

#include "input_field.h"

// The password field: marks instead of characters, at most 20 characters (a key or paste
// that would exceed that changes nothing), paste by Ctrl+V and Shift+Insert only, no copy,
// no cut, no menu. Enter walks on without the dialog-key step.
class PasswordField : public InputField {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20;
    explicit PasswordField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void typeCharacter(QChar character) override;
    QString limitInsertion(const QString& text) const override;
    void pasteText() override;
    bool offersDialogKeys() const override { return false; }
    bool hasEditMenu() const override { return false; }
    void selectOnFocus() override;
};
