// The scan guard in the real window: key events carry their own timestamps, so what is a
// scan and what is a person's typing does not depend on this machine's speed.
#include "controls/caption_panel.h"
#include "controls/push_button.h"
#include "controls/status_bar.h"
#include "fields/currency_field.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "keyboard/scan_guard.h"
#include "main.h"
#include "window_fixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Endpoints whose traffic the fake shop records: lookup, goods add and stocktake.
const QByteArray kSearch = "/sh/code/search";
const QByteArray kGoods = "/app/goods/add";
const QByteArray kCount = "/push/msg/check_goods";
// The status-bar text expected whenever the guard refuses a scan; an empty status means nothing
// was refused.
const QString kRefused = QStringLiteral("请先完成当前记录，再扫描下一个条码");

// Key presses with timestamps of our own, sent to whatever widget has the focus. Each test
// has a window of its own, and with it a scan guard that has seen no key yet.
class Keyboard {
public:
    // Enter is sent as Key_Return. Other characters use their uppercase code point as the key
    // code, which for digits and Latin letters matches Qt's key values, while the event text stays
    // the character itself.
    void press(QChar character, qint64 gapMs, bool autoRepeat = false) {
        const int key = character == QLatin1Char('\r') ? int(Qt::Key_Return)
                                                       : int(character.toUpper().unicode());
        pressKey(key, Qt::NoModifier, QString(character), gapMs, autoRepeat);
    }
    void pressKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, qint64 gapMs,
                  bool autoRepeat = false) {
        // The gap is added before the press, so it measures the time since the previous key; each
        // release follows 1 ms after its press.
        clock_ += gapMs;
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        down.setTimestamp(ulong(clock_));
        // The focus is looked up again for the release because the press may have moved it, for
        // example an Enter walking to the next field. The release then goes where a real one
        // would.
        QApplication::sendEvent(QApplication::focusWidget(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        up.setTimestamp(ulong(clock_ + 1));
        QApplication::sendEvent(QApplication::focusWidget(), &up);
    }
    void type(const QString& keys, qint64 gapMs) {
        for (const QChar character : keys)
            press(character, gapMs);
    }
    // The clerk puts the scanner down and picks up the next item.
    void pause() { clock_ += 2'000; }

private:
    // Timestamps grow with each press and pause. Each test's fixture owns a fresh Keyboard, so
    // every test starts from this same clock.
    qint64 clock_ = 1'000'000;
};

// Scan is 5 ms between keys and Person is 120 ms. AutoRepeat is a held key whose repeats come 20
// ms apart but are flagged as repeats.
enum class Speed { Scan, Person, AutoRepeat };

const char* nameOf(Speed speed) {
    switch (speed) {
    case Speed::Scan:
        return "5 ms scan";
    case Speed::Person:
        return "120 ms person";
    case Speed::AutoRepeat:
        return "auto-repeat";
    }
    return "";
}

// Six characters, Enter among them: a person's, a held key's, or a scanner's.
void typeAt(Keyboard& keys, Speed speed) {
    // Every speed sends six keys ending in Enter. The auto-repeat case presses 1 after 200 ms,
    // repeats it four times 20 ms apart with the repeat flag, then sends Enter after 200 ms; the
    // repeats are expected to count as typing, not as a scan.
    switch (speed) {
    case Speed::Scan:
        keys.type(QStringLiteral("12345\r"), 5);
        break;
    case Speed::Person:
        keys.type(QStringLiteral("12345\r"), 120);
        break;
    case Speed::AutoRepeat:
        keys.press(QLatin1Char('1'), 200);
        for (int i = 0; i < 4; ++i)
            keys.press(QLatin1Char('1'), 20, true);
        keys.press(QLatin1Char('\r'), 200);
        break;
    }
}

class ScanGuardTest : public WindowTest {
protected:
    Keyboard keys;

    // The status bar's first panel is where the guard's refusal message appears.
    QString status() const { return form->StatusBar1->panelText(0); }
    // Shows the page or panel the widget is on and puts the focus there.
    void focusOn(QWidget* widget) {
        // TabSheet2 is on tab index 1, so a field inside it needs that tab current before it can
        // take focus.
        if (form->TabSheet2->isAncestorOf(widget))
            form->PageControl1->setCurrentIndex(1);
        if (form->loginpanel->isAncestorOf(widget))
            form->loginpanel->show();
        widget->setFocus();
        // A hidden widget would not take the focus, and every key below goes to the focus widget,
        // so the test stops here rather than type into the wrong place.
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
};

// Every input field gets the same six keys at three speeds, starting from "7". Only a scan into a
// field that is not a barcode field is refused: the text stays "7", the focus stays, and the
// status shows the refusal.
TEST_F(ScanGuardTest, FieldsTakeAScanOnlyWhereABarcodeBelongs) {
    struct Row {
        InputField* field;
        bool takesScans;
    };
    const Row rows[] = {
        {form->barcodeinputEdit, true}, {form->nameEdit, false},    {form->goodsNoEdit, false},
        {form->sizeEdit, false},        {form->priceEdit, false},   {form->price2Edit, false},
        {form->amountEdit, false},      {form->barcodeEdit2, true}, {form->amountEdit2, false},
        {form->shopidEdit, false},      {form->passEdit, false},
    };
    for (const Row& row : rows) {
        for (const Speed speed : {Speed::Scan, Speed::Person, Speed::AutoRepeat}) {
            const std::string label = row.field->objectName().toStdString() + ", " + nameOf(speed);
            // The status is cleared before each round so that a refusal from an earlier round
            // cannot pass for this one.
            form->StatusBar1->setPanelText(0, QString());
            focusOn(row.field);
            row.field->setText(QStringLiteral("7"));
            // The pause separates this round's first key from the previous round's last, so the
            // speed alone decides the verdict.
            keys.pause();

            typeAt(keys, speed);

            const bool refused = speed == Speed::Scan && !row.takesScans;
            // A scan replaces what a barcode field held; typing adds to it.
            const QString typed = speed == Speed::AutoRepeat ? QStringLiteral("711111")
                                  : speed == Speed::Scan && row.takesScans
                                      ? QStringLiteral("12345")
                                      : QStringLiteral("712345");
            EXPECT_EQ(row.field->text(), refused ? QStringLiteral("7") : typed) << label;
            // The Enter that ends a refused scan moves nothing; any other Enter walks on.
            EXPECT_EQ(QApplication::focusWidget() == row.field, refused) << label;
            EXPECT_EQ(status(), refused ? kRefused : QString()) << label;

            // Resets the panel, the page and the activation so the next round starts from the same
            // window state, whatever the last Enter did.
            form->loginpanel->hide();
            form->PageControl1->setCurrentIndex(0);
            showActive(form.get());
        }
    }
    // None of these keystrokes, the Enters included, is expected to reach the service.
    EXPECT_EQ(shop.requestCount(), 0);
}

// With a shop id set, an Enter on a focused submit button sends one request at a person's pace or
// a held key's. At scan pace the whole burst is refused, nothing is sent and the refusal message
// shows.
TEST_F(ScanGuardTest, ButtonsAreNotClickedByAScan) {
    form->CurrentShopId = QStringLiteral("100001");
    struct Row {
        PushButton* button;
        QByteArray path;
    };
    const Row rows[] = {{form->saveBtn, kGoods}, {form->pandianBtn, kCount}};
    for (const Row& row : rows) {
        for (const Speed speed : {Speed::Scan, Speed::Person, Speed::AutoRepeat}) {
            const std::string label = row.button->objectName().toStdString() + ", " + nameOf(speed);
            form->StatusBar1->setPanelText(0, QString());
            // Both barcode fields are refilled each round so every submit has a code, whatever an
            // earlier round's submit left behind.
            form->barcodeinputEdit->setText(QStringLiteral("6901234567892"));
            form->barcodeEdit2->setText(QStringLiteral("6901234567892"));
            const qsizetype sentBefore = shop.sentTo(row.path).size();
            focusOn(row.button);
            keys.pause();

            typeAt(keys, speed);

            const bool refused = speed == Speed::Scan;
            // Compared with the count taken before the round, because earlier rounds on the same
            // button did send.
            EXPECT_EQ(shop.sentTo(row.path).size(), sentBefore + (refused ? 0 : 1)) << label;
            EXPECT_EQ(status() == kRefused, refused) << label;
            form->PageControl1->setCurrentIndex(0);
        }
    }
}

// Input-method commits carry no key timestamps, so the guard has to time them by when they arrive.
// Quick: six full-width digits committed back to back are refused, and the name keeps "可乐". Slow:
// each commit waits longer than kMaxGapMs, so each counts as typing and all six are appended.
TEST_F(ScanGuardTest, AScanBehindAnInputMethodIsCaughtByArrival) {
    for (const bool quick : {true, false}) {
        form->nameEdit->setText(QStringLiteral("可乐"));
        focusOn(form->nameEdit);
        // Puts the caret at the end without selecting, so accepted commits append.
        form->nameEdit->end(false);
        // Splitting on an empty string with SkipEmptyParts yields one string per character, so
        // each digit is its own commit.
        for (const QString& digit :
             QStringLiteral("６９０１２３").split(QString(), Qt::SkipEmptyParts)) {
            if (!quick)
                QTest::qWait(ScanGuard::kMaxGapMs + 20);
            QInputMethodEvent commit;
            commit.setCommitString(digit);
            QApplication::sendEvent(form->nameEdit, &commit);
        }
        EXPECT_EQ(form->nameEdit->text(),
                  quick ? QStringLiteral("可乐") : QStringLiteral("可乐６９０１２３"))
            << quick;
        // Waits out the gap limit so the next round's first commit is not timed against this
        // round's last.
        QTest::qWait(ScanGuard::kMaxGapMs + 20);
    }
}

// What a scanner may send after the code: nothing, Return, Return then line feed, or Tab.
enum class Suffix { None, Cr, CrLf, Tab };

const char* nameOf(Suffix suffix) {
    switch (suffix) {
    case Suffix::None:
        return "no suffix";
    case Suffix::Cr:
        return "CR";
    case Suffix::CrLf:
        return "CR LF";
    case Suffix::Tab:
        return "Tab";
    }
    return "";
}

// What scanners put after a code, at the scanner's pace. An LF comes as Ctrl+J.
void pressSuffix(Keyboard& keys, Suffix suffix) {
    switch (suffix) {
    case Suffix::None:
        break;
    case Suffix::Cr:
        keys.press(QLatin1Char('\r'), 5);
        break;
    case Suffix::CrLf:
        keys.press(QLatin1Char('\r'), 5);
        // The LF reaches the widget as Ctrl+J with a newline text, 5 ms after the CR, still at
        // scan pace.
        keys.pressKey(Qt::Key_J, Qt::ControlModifier, QStringLiteral("\n"), 5);
        break;
    case Suffix::Tab:
        keys.pressKey(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), 5);
        break;
    }
}

// This runs on both pages, with each suffix and with the caret either at the end or inside the
// earlier code. The scanned code must replace the earlier one whole, and no refusal may show. Any
// suffix walks the focus to the page's next field; with no suffix the focus stays in the barcode
// field.
TEST_F(ScanGuardTest, EveryScannerSuffixGivesTheScannedCodeAloneOnBothPages) {
    form->CurrentShopId = QStringLiteral("100001");
    shop.setReply(kSearch, R"({"success":true,"name":"可口可乐","guige":"330ml","price":3.5})");
    const QString previous = QStringLiteral("6920202888883");
    const QString scanned = QStringLiteral("6901234567892");
    struct Page {
        TextField* barcode;
        QWidget* next; // where the suffix leaves the focus
        PushButton* submit;
        QByteArray path;
    };
    const Page pages[] = {{form->barcodeinputEdit, form->nameEdit, form->saveBtn, kGoods},
                          {form->barcodeEdit2, form->amountEdit2, form->pandianBtn, kCount}};
    for (const Page& page : pages) {
        for (const Suffix suffix : {Suffix::None, Suffix::Cr, Suffix::CrLf, Suffix::Tab}) {
            // A caret at previous.size(), 13, is at the end; a caret at 4 sits inside the earlier
            // code, where typing would insert.
            for (const int caret : {int(previous.size()), 4}) {
                const std::string label = page.barcode->objectName().toStdString() + ", " +
                                          nameOf(suffix) + ", caret " + std::to_string(caret);
                focusOn(page.barcode);
                page.barcode->setText(previous); // an earlier code the clerk clicked into
                page.barcode->setCursorPosition(caret);
                const qsizetype searches = shop.sentTo(kSearch).size();
                keys.pause();

                keys.type(scanned, 5);
                pressSuffix(keys, suffix);

                EXPECT_EQ(page.barcode->text(), scanned) << label;
                EXPECT_EQ(status(), QString()) << label; // nothing refused
                EXPECT_EQ(QApplication::focusWidget(),
                          suffix == Suffix::None ? page.barcode : page.next)
                    << label;
                // On the goods page a suffix sends exactly one lookup, for the scanned code only,
                // and the reply fills the name.
                if (page.barcode == form->barcodeinputEdit && suffix != Suffix::None) {
                    EXPECT_EQ(shop.sentTo(kSearch).mid(searches),
                              QStringList(R"({"barcode":"6901234567892"})"))
                        << label;
                    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("可口可乐")) << label;
                }
                // On the stocktake page the LF of CR LF arrives after the focus is already in the
                // amount field, and it must leave nothing there.
                if (page.next == form->amountEdit2) {
                    EXPECT_EQ(form->amountEdit2->text(), QString()) << label;
                }

                // Without a suffix the clerk ends the code with an Enter at a person's pace, 300
                // ms after the last digit, before clicking submit.
                if (suffix == Suffix::None)
                    keys.press(QLatin1Char('\r'), 300); // the clerk's own Enter
                QTest::mouseClick(page.submit, Qt::LeftButton);
                // The last request on the page's endpoint must carry the scanned code, not the
                // earlier one.
                ASSERT_FALSE(shop.sentTo(page.path).isEmpty()) << label;
                EXPECT_TRUE(shop.sentTo(page.path).last().contains(
                    QStringLiteral(R"("barcode":"%1")").arg(scanned)))
                    << label << " " << shop.sentTo(page.path).last().toStdString();
                form->StatusBar1->setPanelText(0, QString());
            }
        }
        // Pages are visited in array order, so after the goods page the stocktake tab is made
        // current for the second pass.
        form->PageControl1->setCurrentIndex(1);
    }
}

// A busy machine can hold a scanner's keys back for a moment inside one code. The code still
// replaces, whole, what a barcode field held, and is still refused, whole, anywhere else.
TEST_F(ScanGuardTest, AScanSplitByAStallIsStillOneScan) {
    const QString previous = QStringLiteral("6920202888883");
    const QString scanned = QStringLiteral("6901234567892");
    struct Stall {
        qsizetype after; // characters of the code before the stall
        qint64 ms;
    };
    // Each stall delays one character: after 1, 4, 7 and 5 characters of the code, by 40 ms, 43
    // ms, 120 ms and exactly kMaxStallMs. A 120 ms gap equals the Person speed elsewhere, yet here
    // it sits inside a 5 ms burst. The last stall checks that a stall of exactly the limit still
    // counts as inside the scan.
    const Stall stalls[] = {{1, 40}, {4, 43}, {7, 120}, {5, ScanGuard::kMaxStallMs}};
    for (TextField* field : {form->barcodeinputEdit, form->barcodeEdit2, form->nameEdit}) {
        for (const Stall& stall : stalls) {
            const std::string label = field->objectName().toStdString() + ", " +
                                      std::to_string(stall.ms) + " ms after " +
                                      std::to_string(stall.after);
            focusOn(field);
            field->setText(previous); // the caret at its end
            keys.pause();
            // Worked for {4, 43}: four digits come at 5 ms, the fifth after 43 ms, and the
            // remaining eight at 5 ms.
            keys.type(scanned.left(stall.after), 5);
            keys.press(scanned.at(stall.after), stall.ms);
            keys.type(scanned.mid(stall.after + 1), 5);
            // The name field must keep its earlier text whole, so the digits typed before the
            // stall are refused too, not just the ones after it.
            EXPECT_EQ(field->text(), field == form->nameEdit ? previous : scanned) << label;
        }
    }
}

// At 150 ms per key a person's digits are inserted at the caret rather than replacing the field:
// "6920" + "123456" + "202888883" gives "6920123456202888883".
TEST_F(ScanGuardTest, APersonTypingIntoAFilledBarcodeFieldStillEditsIt) {
    for (TextField* field : {form->barcodeinputEdit, form->barcodeEdit2}) {
        focusOn(field);
        field->setText(QStringLiteral("6920202888883"));
        field->setCursorPosition(4);
        keys.pause();
        keys.type(QStringLiteral("123456"), 150);
        EXPECT_EQ(field->text(), QStringLiteral("6920123456202888883"))
            << field->objectName().toStdString();
    }
}

// Five codes, each with Return, come 10 ms apart, followed by two more Returns, and only the first
// code is taken. It triggers one lookup whose reply fills the name, size and price and moves the
// focus to the name field. Every later code and Return is refused there, so no goods add is sent
// and the fields keep the first lookup's values.
TEST_F(ScanGuardTest, FiveCodesInARowOnTheGoodsPageStoreNothing) {
    form->CurrentShopId = QStringLiteral("100001");
    shop.setReply(kSearch, R"({"success":true,"name":"可口可乐","guige":"330ml","price":3.5})");
    focusOn(form->barcodeinputEdit);
    keys.type(QStringLiteral("6901234567892\r").repeated(5), 10);
    keys.press(QLatin1Char('\r'), 10);
    keys.press(QLatin1Char('\r'), 10);

    EXPECT_TRUE(shop.sentTo(kGoods).isEmpty());
    EXPECT_EQ(shop.sentTo(kSearch).size(), 1);
    EXPECT_EQ(form->barcodeinputEdit->text(), QStringLiteral("6901234567892"));
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("可口可乐"));
    EXPECT_EQ(form->goodsNoEdit->text(), QString());
    EXPECT_EQ(form->sizeEdit->text(), QStringLiteral("330ml"));
    EXPECT_EQ(form->priceEdit->Value(), 3.5);
    EXPECT_EQ(form->price2Edit->Value(), 0);
    EXPECT_EQ(form->amountEdit->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), form->nameEdit);
    EXPECT_EQ(status(), kRefused);
}

// On the stocktake page the burst leaves the code in the barcode field and the focus in an empty
// amount field, and sends nothing; the later codes are refused rather than taken as an amount.
TEST_F(ScanGuardTest, FiveCodesInARowOnTheStocktakePageStoreNothing) {
    form->CurrentShopId = QStringLiteral("100001");
    focusOn(form->barcodeEdit2);
    keys.type(QStringLiteral("6901234567892\r").repeated(5), 10);

    EXPECT_EQ(shop.requestCount(), 0);
    EXPECT_EQ(form->barcodeEdit2->text(), QStringLiteral("6901234567892"));
    EXPECT_EQ(form->amountEdit2->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), form->amountEdit2);
    EXPECT_EQ(status(), kRefused);

    // A person's count after the burst goes out as typed.
    keys.type(QStringLiteral("3\r"), 300);
    // The person's 3 and Enter at 300 ms make the only count request, carrying the burst's code
    // and the amount "3".
    const QStringList counts = shop.sentTo(kCount);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_TRUE(counts.at(0).contains(R"("barcode":"6901234567892","amount":"3")"))
        << counts.at(0).toStdString();
}

} // namespace
