/*
 * Drives the main window's fields through keyboard, input-method, clipboard and context-menu
 * events, with a US default locale. The tests check the Enter order across the goods page, the
 * stocktake page and the login panel. They also check the character filters, the typing limits,
 * the currency field's value and error handling, and whole-text selection on focus.
 */
#include "controls/caption_panel.h"
#include "controls/push_button.h"
#include "error_box.h"
#include "fields/currency_field.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "gui_helpers.h"
#include "main.h"
#include "window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FieldsTest : public WindowTest {
protected:
    // The locale is set before WindowTest::SetUp runs, so the fields see a point and comma
    // grouping from the start; TearDown restores the C locale.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        WindowTest::SetUp();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Keys go to whichever widget holds the application focus, so each call follows wherever the
    // previous Enter moved it.
    void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), Qt::Key_Return, modifiers);
    }
};

TEST_F(FieldsTest, EnterWalksTheGoodsPageAndSubmitsFromTheQuantity) {
    TForm1& f = *form;
    QSignalSpy saves(f.saveBtn, &QPushButton::clicked);
    const QList<QWidget*> walk = {f.nameEdit,  f.goodsNoEdit, f.sizeEdit,
                                  f.priceEdit, f.price2Edit,  f.amountEdit};
    // Six Enters walk the fields in this order, and none of them clicks the save button.
    for (QWidget* next : walk) {
        enter();
        EXPECT_EQ(focused(), next) << next->objectName().toStdString();
    }
    EXPECT_EQ(saves.count(), 0); // Enter in price2Edit clicks nothing
    enter();
    EXPECT_EQ(focused(), f.saveBtn);
    EXPECT_EQ(saves.count(), 1);

    // Shift+Enter in the quantity moves on to the button without clicking it, unlike the plain
    // Enter above.
    f.amountEdit->setFocus();
    enter(Qt::ShiftModifier);
    EXPECT_EQ(focused(), f.saveBtn);
    EXPECT_EQ(saves.count(), 1);
    // A focused button: Enter clicks on key down, Space on key up.
    QTest::keyPress(f.saveBtn, Qt::Key_Return);
    EXPECT_EQ(saves.count(), 2);
    QTest::keyPress(f.saveBtn, Qt::Key_Space);
    EXPECT_EQ(saves.count(), 2);
    QTest::keyRelease(f.saveBtn, Qt::Key_Space);
    EXPECT_EQ(saves.count(), 3);
}

TEST_F(FieldsTest, EnterWalksTheStocktakePageAndTheLoginPanel) {
    TForm1& f = *form;
    QSignalSpy counts(f.pandianBtn, &QPushButton::clicked);
    // Index 1 selects the stocktake page; Enter in its quantity both moves the focus to pandianBtn
    // and clicks it once.
    f.PageControl1->setCurrentIndex(1);
    f.barcodeEdit2->setFocus();
    enter();
    EXPECT_EQ(focused(), f.amountEdit2);
    enter();
    EXPECT_EQ(focused(), f.pandianBtn);
    EXPECT_EQ(counts.count(), 1);

    QSignalSpy logins(f.loginbtn, &QPushButton::clicked);
    f.loginpanel->show();
    f.shopidEdit->setFocus();
    enter();
    EXPECT_EQ(focused(), f.passEdit);
    enter();
    EXPECT_EQ(focused(), f.loginbtn);
    EXPECT_EQ(logins.count(), 0); // the password field hands Enter on to nobody
    enter();
    EXPECT_EQ(logins.count(), 1);
}

TEST_F(FieldsTest, QuantityFieldsTakeDigitsPointAndBackspaceOnly) {
    for (TextField* field : {form->amountEdit, form->amountEdit2}) {
        form->PageControl1->setCurrentWidget(field->parentWidget());
        field->setFocus();
        // Only digits and points stay: from "1a2,3.4-5 +" the letters, comma, minus, plus and
        // space are dropped, and Escape leaves the text as it is.
        QTest::keyClicks(field, "1a2,3.4-5 +");
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(field->text(), QStringLiteral("123.45"));
        field->clear();
        QTest::keyClicks(field, "1..2");
        EXPECT_EQ(field->text(), QStringLiteral("1..2"));
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), QStringLiteral("1.."));

        QApplication::clipboard()->setText(QStringLiteral("abc"));
        field->clear();
        // Ctrl+V with letters is refused, while Shift+Insert inserts "abc" unfiltered in these
        // fields.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QString());
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(field->text(), QStringLiteral("abc"));

        field->clear();
        QInputMethodEvent chinese;
        // Committed input-method text holding non-ASCII characters, here a CJK character and a
        // full-width digit, is refused as a whole.
        chinese.setCommitString(QStringLiteral("五１"));
        QApplication::sendEvent(field, &chinese);
        EXPECT_EQ(field->text(), QString());
    }
}

struct TypingCase {
    const char* name;
    QString keys;
    QString editText;
    int refusals;
    QString display; // after leaving the field
};

TEST_F(FieldsTest, CurrencyFieldTyping) {
    // Each case types into a cleared field, then checks the edit text and the count of refused
    // signals. After Tab it checks the display text; values above 999999 show as 999999.
    const TypingCase cases[] = {
        {"comma becomes the decimal point", "12,5", "12.5", 0, "12.50"},
        {"third decimal refused", "12.345", "12.34", 1, "12.34"},
        {"lone minus then digit", "-5", "-", 1, "0.00"},
        {"exponent", "1e5", "1e5", 0, "100,000.00"},
        {"nine characters at most", "1234567.89", "1234567.8", 0, "999,999.00"},
        {"letters refused", "1x", "1", 1, "1.00"},
        {"clamped to the maximum", "999999.99", "999999.99", 0, "999,999.00"},
    };
    // In the nine-character case the length limit stops typing without a refused signal, while the
    // letter and third-decimal cases emit one.
    CurrencyField* field = form->priceEdit;
    for (const auto& c : cases) {
        field->Clear();
        field->setFocus();
        QSignalSpy refused(field, &CurrencyField::refused);
        QTest::keyClicks(field, c.keys);
        EXPECT_EQ(field->text(), c.editText) << c.name;
        EXPECT_EQ(refused.count(), c.refusals) << c.name;
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(field->displayedText(), c.display) << c.name;
    }
    field->setFocus();
    // Refocusing shows the last case's value as plain edit text, without grouping or decimals.
    EXPECT_EQ(field->text(), QStringLiteral("999999")); // edited afresh from the value
}

TEST_F(FieldsTest, CurrencyFieldLeftWithNoNumberShowsTheErrorAndKeepsTheFocus) {
    CurrencyField* field = form->priceEdit;
    field->setFocus();
    QInputMethodEvent chinese;
    chinese.setCommitString(QStringLiteral("五"));
    QApplication::sendEvent(field, &chinese);
    EXPECT_EQ(field->text(), QStringLiteral("五"));
    // The Tab is expected to raise exactly one box carrying the conversion error.
    MessageBoxWatcher watcher;
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(watcher.texts,
              QStringList(QStringLiteral("'五' is not a valid floating point value.")));
    // The window's focus is back in the field; headless, nothing reactivates the window
    // after the box, so the test does what the window manager would.
    EXPECT_EQ(form->focusWidget(), field);
    // Once the window is active again, the field holds the application focus, with its text kept
    // and fully selected.
    showActive(form.get());
    EXPECT_EQ(focused(), field);
    EXPECT_EQ(field->text(), QStringLiteral("五"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("五"));
}

TEST_F(FieldsTest, CurrencyFieldSetFromTextAndRead) {
    CurrencyField* field = form->priceEdit;
    const std::pair<const char*, double> cases[] = {
        {"12.50", 12.5}, {"1234567", 999999}, {"-5", 0}, {" 8 ", 8}, {"", 0}};
    // setFromText clamps as typing does: "1234567" reads as 999999 and "-5" as 0; surrounding
    // spaces are dropped and the empty text reads as 0.
    for (const auto& [text, value] : cases) {
        field->setFromText(QString::fromLatin1(text));
        EXPECT_EQ(field->Value(), value) << text;
    }
    field->setFromText(QStringLiteral("3"));
    // An unconvertible text throws UserError, whose message has no final period unlike the box
    // text above, and the earlier value and text of 3 stay.
    try {
        field->setFromText(QStringLiteral("abc"));
        ADD_FAILURE() << "no conversion error";
    } catch (const UserError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
    EXPECT_EQ(field->Value(), 3);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    field->Clear();
    EXPECT_EQ(field->displayedText(), QStringLiteral("0.00"));
    field->setFocus();
    EXPECT_EQ(field->text(), QString());
}

TEST_F(FieldsTest, CurrencyPasteMustLeaveANumber) {
    CurrencyField* field = form->priceEdit;
    field->setFocus();
    QTest::keyClicks(field, "12");
    QSignalSpy refused(field, &CurrencyField::refused);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // A paste that would leave no number is dropped whole and counts one refusal.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_EQ(refused.count(), 1);
    QApplication::clipboard()->setText(QStringLiteral("3"));
    // end(false) moves the cursor to the end without selecting, so the pasted "3" follows "12".
    field->end(false);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("123"));
    EXPECT_EQ(field->Value(), 123);
}

TEST_F(FieldsTest, TextLimitsApplyToTypingNotToTheProgram) {
    TForm1& f = *form;
    f.loginpanel->show();
    f.shopidEdit->setFocus();
    QTest::keyClicks(f.shopidEdit, "12345678");
    EXPECT_EQ(f.shopidEdit->text(), QStringLiteral("123456"));

    f.passEdit->setFocus();
    // Seven "a b" make 21 characters, of which the first 20 stay; spaces are allowed in the
    // password.
    QTest::keyClicks(f.passEdit, QStringLiteral("a b").repeated(7)); // 21 characters typed
    EXPECT_EQ(f.passEdit->text(), QStringLiteral("a b").repeated(7).left(20));
    f.passEdit->clear();
    QTest::keyClicks(f.passEdit, "0123456789");
    QApplication::clipboard()->setText(QStringLiteral("ABCDEFGHIJK"));
    // A paste that would pass 20 characters inserts nothing, not a shortened part, while one that
    // fills exactly 20 is accepted.
    QTest::keyClick(f.passEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.passEdit->text(), QStringLiteral("0123456789")); // would exceed 20: nothing
    QApplication::clipboard()->setText(QStringLiteral("ABCDEFGHIJ"));
    QTest::keyClick(f.passEdit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(f.passEdit->text(), QStringLiteral("0123456789ABCDEFGHIJ"));
    // The password displays masked text, and cut and copy reach the clipboard, cleared beforehand,
    // with nothing.
    EXPECT_NE(f.passEdit->displayText(), f.passEdit->text());
    QApplication::clipboard()->clear();
    f.passEdit->selectAll();
    QTest::keyClick(f.passEdit, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(f.passEdit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.passEdit->text(), QStringLiteral("0123456789ABCDEFGHIJ")); // no cut
    EXPECT_EQ(QApplication::clipboard()->text(), QString());               // no copy

    const QString longName(60, QChar(u'名'));
    f.nameEdit->setText(longName);
    f.nameEdit->setFocus();
    // The program may set 60 characters, more than typing allows. Typing at the end adds nothing,
    // and even after a Backspace to 59, typing still adds nothing.
    f.nameEdit->end(false);
    QTest::keyClicks(f.nameEdit, "x");
    EXPECT_EQ(f.nameEdit->text(), longName);
    QTest::keyClick(f.nameEdit, Qt::Key_Backspace);
    EXPECT_EQ(f.nameEdit->text().size(), 59);
    QTest::keyClicks(f.nameEdit, "xy");
    EXPECT_EQ(f.nameEdit->text().size(), 59); // it shrinks, it never grows past the limit
}

TEST_F(FieldsTest, BarcodeFieldsStoreFullWidthCharactersAsAscii) {
    QInputMethodEvent scan;
    scan.setCommitString(QStringLiteral("６９０１２３４ＡＢ"));
    // Full-width digits and letters committed to barcodeinputEdit arrive as ASCII, while nameEdit
    // keeps the same full-width letters unchanged.
    QApplication::sendEvent(form->barcodeinputEdit, &scan);
    EXPECT_EQ(form->barcodeinputEdit->text(), QStringLiteral("6901234AB"));
    form->nameEdit->setFocus();
    QInputMethodEvent name;
    name.setCommitString(QStringLiteral("ＡＢ"));
    QApplication::sendEvent(form->nameEdit, &name);
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("ＡＢ"));
}

TEST_F(FieldsTest, TheEditMenuSpeaksChineseAndOffersWhatCanBeDone) {
    QApplication::clipboard()->setText(QStringLiteral("x"));
    form->nameEdit->setText(QStringLiteral("cola"));
    form->nameEdit->setFocus();
    form->nameEdit->setSelection(0, 2);
    QStringList items;
    QList<bool> enabled;
    // The menu runs its own event loop inside sendEvent, so a timer started beforehand reads its
    // actions and closes it; each separator is recorded as "|".
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? QStringLiteral("|") : action->text());
            enabled << action->isEnabled();
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            form->nameEdit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form->nameEdit, &event);
    EXPECT_EQ(items, QStringList({"撤销", "|", "剪切", "复制", "粘贴", "删除", "|", "全选"}));
    // With two characters selected and text on the clipboard, only the first item, before the
    // first separator, is expected disabled.
    EXPECT_EQ(enabled, QList<bool>({false, true, true, true, true, true, true, true}));
}

TEST_F(FieldsTest, FocusFromTheKeyboardSelectsTheWholeText) {
    form->nameEdit->setText(QStringLiteral("cola"));
    // Tab from the barcode field lands on nameEdit and selects all of its text.
    QTest::keyClick(form->barcodeinputEdit, Qt::Key_Tab);
    EXPECT_EQ(form->nameEdit->selectedText(), QStringLiteral("cola"));
    form->loginpanel->show();
    form->passEdit->setText(QStringLiteral("pw"));
    form->passEdit->setFocus();
    // After setFocus, both characters of the password are selected and the cursor stands at
    // position 0.
    EXPECT_EQ(form->passEdit->selectedText().size(), 2);
    EXPECT_EQ(form->passEdit->cursorPosition(), 0);
}

} // namespace
