#pragma once

#include "input_field.h"

#include <QTimer>

// A single-line text field. MaxLength limits what typing and pasting can add; a text set
// by the program is never cut (a long name from the barcode lookup stays whole).
class TextField : public InputField {
    Q_OBJECT
public:
    explicit TextField(int maxLength, QWidget* parent = nullptr);

    int MaxLength() const { return maxLength_; }
    // Barcode fields store full-width digits and letters from an input method as ASCII, so
    // a scan made with the Chinese input method on is not garbled.
    void setFoldsFullWidth(bool folds) { foldsFullWidth_ = folds; }

    // Lights the frame red for a moment (a barcode the service does not know): a sign the
    // clerk sees without speakers. The text stays as it is.
    void lightFrame();
    bool isFrameLit() const { return frameLight_.isActive(); }
    static constexpr int kFrameLightMs = 600;

protected:
    void paintEvent(QPaintEvent* event) override;
    QChar translateTyped(QChar typed) const override;
    void typeCharacter(QChar character) override;
    QString limitInsertion(const QString& text) const override;
    void pasteText() override;

private:
    int maxLength_;
    bool foldsFullWidth_ = false;
    QTimer frameLight_;
};
