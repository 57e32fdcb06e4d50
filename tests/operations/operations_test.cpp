/*
 * Drives the main form with keystrokes and clicks against the fixture's fake service, then checks
 * the bodies each path received, the status line, the fields and where focus went. The fixture's
 * shop answers each path with the reply given to setReply, optionally after a delay, and sentTo
 * lists the bodies it received in order. Page 0 sends a goods record and page 1 a stocktake count;
 * a submit made while CurrentShopId is empty opens the login panel and resumes once login
 * succeeds. Leaving the page 0 barcode field starts a barcode search that fills name, guige and
 * price.
 */
#include "controls/caption_panel.h"
#include "controls/push_button.h"
#include "controls/status_bar.h"
#include "fields/currency_field.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "main.h"
#include "window_fixture.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The four service paths the form posts to; setReply and sentTo are keyed by these.
const QByteArray kLogin = "/app/shop/login";
const QByteArray kSearch = "/sh/code/search";
const QByteArray kGoods = "/app/goods/add";
const QByteArray kCount = "/push/msg/check_goods";

// Helpers act on whichever widget holds application focus, so typing and Enter follow the focus
// moves the form makes by itself.
class OperationsTest : public WindowTest {
protected:
    QWidget* focused() const { return QApplication::focusWidget(); }
    void enter() { QTest::keyClick(focused(), Qt::Key_Return); }
    void type(const QString& text) { QTest::keyClicks(focused(), text); }
    QString status() const { return form->StatusBar1->panelText(0); }
    // Sets the shop id directly, as a successful login would, without sending a login request.
    void logIn(const QString& shopId = QStringLiteral("100001")) { form->CurrentShopId = shopId; }
    // Logged in, a 13-digit barcode in the focused field, a name typed, and a search that
    // answers only after 400 ms: leaving the field starts a lookup that waits.
    void prepareSlowLookup() {
        logIn();
        // The 400 ms delay leaves room for the 100 ms timers in the two tests that act while the
        // search waits.
        shop.setReply(kSearch, R"({"success":true,"name":"looked up","guige":"g","price":5})", 400);
        // The name that a submit made during the wait must carry, since the search has not
        // replaced it yet.
        form->nameEdit->setText(QStringLiteral("before"));
        form->barcodeinputEdit->setText(QStringLiteral("6901234567892"));
        form->barcodeinputEdit->setFocus();
    }
    void showStocktake() {
        form->PageControl1->setCurrentIndex(1);
        form->barcodeEdit2->setFocus();
    }
};

// Walks one record from a barcode search through the Enter chain to a save that first asks for a
// login, then checks the record body and the reset page.
TEST_F(OperationsTest, TheTypicalRoadOfOneRecord) {
    shop.setReply(kSearch, R"({"success":true,"name":"可口可乐","guige":"330ml","price":3.5})");
    type("6901234567892");
    enter();
    EXPECT_EQ(shop.sentTo(kSearch), QStringList(R"({"barcode":"6901234567892"})"));
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("可口可乐"));
    EXPECT_EQ(form->sizeEdit->text(), QStringLiteral("330ml"));
    EXPECT_EQ(form->priceEdit->Value(), 3.5);
    EXPECT_EQ(focused(), form->nameEdit);

    enter();
    type("A-17");
    enter(); // sizeEdit
    enter(); // priceEdit
    enter(); // price2Edit
    type("3.2");
    enter(); // amountEdit
    type("2");
    enter(); // saveBtn, clicked: the login panel opens, nothing sent
    EXPECT_TRUE(form->loginpanel->isVisible());
    EXPECT_EQ(focused(), form->shopidEdit);
    EXPECT_TRUE(shop.sentTo(kGoods).isEmpty());

    type("100001");
    enter();
    type("pass word");
    enter();
    EXPECT_EQ(focused(), form->loginbtn);
    enter();
    // fendian goes out as "0" alongside what was typed.
    EXPECT_EQ(shop.sentTo(kLogin),
              QStringList(R"({"shopid":"100001","fendian":"0","password":"pass word"})"));
    EXPECT_EQ(form->CurrentShopId, QStringLiteral("100001"));
    EXPECT_FALSE(form->loginpanel->isVisible());
    // The held save resumes after login with the page's values; prices go out without trailing
    // zeros, and guige comes last.
    EXPECT_EQ(shop.sentTo(kGoods),
              QStringList(QStringLiteral(
                  R"({"shopid":"100001","fendian":"0","barcode":"6901234567892",)"
                  R"("name":"可口可乐","goods_no":"A-17","price":"3.5","price2":"3.2",)"
                  R"("amount":"2","guige":"330ml"})")));
    EXPECT_EQ(status(), QStringLiteral("已提交入库数据到服务器端"));
    // After a successful send every text field is emptied, prices reset to 0 (shown as 0.00), and
    // focus returns to the barcode field.
    for (TextField* field : {form->barcodeinputEdit, form->nameEdit, form->goodsNoEdit,
                             form->sizeEdit, form->amountEdit})
        EXPECT_EQ(field->text(), QString()) << field->objectName().toStdString();
    EXPECT_EQ(form->priceEdit->Value(), 0);
    EXPECT_EQ(form->price2Edit->displayedText(), QStringLiteral("0.00"));
    EXPECT_EQ(focused(), form->barcodeinputEdit);
    EXPECT_EQ(shop.sentTo(kSearch).size(), 1); // refocusing the barcode field looks nothing up

    form->barcodeinputEdit->setText(QStringLiteral("2"));
    QTest::mouseClick(form->saveBtn, Qt::LeftButton); // logged in now: sent without the panel
    EXPECT_EQ(shop.sentTo(kGoods).size(), 2);
    EXPECT_FALSE(form->loginpanel->isVisible());
}

struct LoginCase {
    const char* reply;
    bool succeeds;
};

// Success is judged by the text of the success value: true and "true" pass, while "TRUE", 1 and
// false fail. The panel hides on success and stays open on failure.
TEST_F(OperationsTest, LoginJudgesSuccessByItsValueText) {
    const LoginCase cases[] = {
        {R"({"success":true,"msg":"欢迎","shop":"A"})", true},
        {R"({"success":"true"})", true},
        {R"({"success":false})", false},
        {R"({"success":"false"})", false},
        {R"({"success":"TRUE"})", false},
        {R"({"success":1})", false},
    };
    for (const auto& c : cases) {
        form->CurrentShopId.clear();
        shop.setReply(kLogin, c.reply);
        form->loginpanel->show();
        QTest::mouseClick(form->loginbtn, Qt::LeftButton);
        EXPECT_EQ(status(), c.succeeds ? QStringLiteral("登录成功!") : QStringLiteral("登录失败!"))
            << c.reply;
        EXPECT_EQ(form->loginpanel->isVisible(), !c.succeeds) << c.reply;
    }
    // Empty fields are left out of the body rather than sent as empty strings.
    EXPECT_EQ(shop.sentTo(kLogin).first(),
              QStringLiteral(R"({"fendian":"0"})")); // both fields empty
    EXPECT_TRUE(shop.sentTo(kGoods).isEmpty()); // empty barcode: the resumed submit sends nothing
}

// The shop id is stored with its spaces kept; once it is set, even a failed goods add does not ask
// for a login again.
TEST_F(OperationsTest, TheShopIdIsKeptAsTypedAndTheLoginLastsTheRun) {
    form->barcodeinputEdit->setText(QStringLiteral("1"));
    QTest::mouseClick(form->saveBtn, Qt::LeftButton);
    QTest::keyClicks(form->shopidEdit, " 1001 ");
    QTest::mouseClick(form->loginbtn, Qt::LeftButton);
    EXPECT_EQ(form->CurrentShopId, QStringLiteral(" 1001 "));
    // Empty name, goods number, amount and guige are left out, while both prices appear, as "0"
    // when empty.
    EXPECT_EQ(shop.sentTo(kGoods).value(0),
              QStringLiteral(
                  R"({"shopid":" 1001 ","fendian":"0","barcode":"1","price":"0","price2":"0"})"));

    shop.setReply(kGoods, R"({"success":false})");
    form->barcodeinputEdit->setText(QStringLiteral("2"));
    QTest::mouseClick(form->saveBtn, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("提交入库数据错误，请联系客服"));
    QTest::mouseClick(form->saveBtn, Qt::LeftButton);
    EXPECT_FALSE(form->loginpanel->isVisible());
    EXPECT_EQ(shop.sentTo(kGoods).size(), 3);
    EXPECT_EQ(shop.sentTo(kLogin).size(), 1);
}

// The login resumes the submit of whichever page is showing when it succeeds, not the one that
// opened the panel. Here the panel is closed and reopened, then stocktake is shown, so the login
// sends a count instead of goods.
TEST_F(OperationsTest, TheResumedSubmitIsThatOfThePageShowing) {
    form->barcodeinputEdit->setText(QStringLiteral("1"));
    QTest::mouseClick(form->saveBtn, Qt::LeftButton);
    ASSERT_TRUE(form->loginpanel->isVisible());
    QTest::mouseClick(form->loginpanel, Qt::LeftButton, {},
                      form->loginpanel->closeButtonRect().center());
    QTest::mouseClick(form->saveBtn, Qt::LeftButton); // reopens it
    ASSERT_TRUE(form->loginpanel->isVisible());
    showStocktake();
    form->barcodeEdit2->setText(QStringLiteral("42"));
    form->amountEdit2->setText(QStringLiteral("7"));
    QTest::keyClicks(form->shopidEdit, "9");
    QTest::mouseClick(form->loginbtn, Qt::LeftButton);
    EXPECT_TRUE(shop.sentTo(kGoods).isEmpty());
    EXPECT_EQ(
        shop.sentTo(kCount),
        QStringList(R"({"shopid":"9","fendian":"0","rows":[{"barcode":"42","amount":"7"}]})"));
    EXPECT_EQ(status(), QStringLiteral("已提交盘点数据到服务器端"));
}

// Only a barcode whose trimmed text has 13 characters is searched. " 6901234567892\t" has 15
// characters but trims to 13, so it is looked up and sent trimmed; 12 or 14 digits are not looked
// up.
TEST_F(OperationsTest, OnlyThirteenCharacterBarcodesAreLookedUp) {
    logIn();
    shop.setReply(kGoods, R"({"success":false})"); // keeps the field for the check below
    for (const char* barcode : {"690123456789", "69012345678901", "   ", " 6901234567892\t"}) {
        form->barcodeinputEdit->setText(QString::fromLatin1(barcode));
        form->barcodeinputEdit->setFocus();
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Tab);
        QTest::mouseClick(form->saveBtn, Qt::LeftButton);
        EXPECT_EQ(form->barcodeinputEdit->text(), QString::fromLatin1(barcode));
    }
    EXPECT_EQ(shop.sentTo(kSearch), QStringList(R"({"barcode":"6901234567892"})"));
    const QStringList goods = shop.sentTo(kGoods);
    ASSERT_EQ(goods.size(), 4);
    EXPECT_TRUE(goods[0].contains(R"("barcode":"690123456789")"));
    EXPECT_TRUE(goods[1].contains(R"("barcode":"69012345678901")"));
    // Three spaces are not an empty barcode, so the save still goes out; the trimmed value is
    // empty, though, and its key is left out.
    EXPECT_EQ(goods[2],
              QStringLiteral(R"({"shopid":"100001","fendian":"0","price":"0","price2":"0"})"));
    EXPECT_TRUE(goods[3].contains(R"("barcode":"6901234567892")"));
}

// The page expected after one search reply: name, guige and price, and whether focus moves to the
// name field.
struct SearchCase {
    const char* name;
    const char* reply;
    QString nameText;
    QString guige;
    double price;
    bool focusesName;
};

// A price string such as "12.50" converts, and a null guige becomes the text null. A reply with no
// success member but a true inside another value still counts as a hit, while a bare true is a
// miss. A hit fills only the fields it carries.
TEST_F(OperationsTest, SearchRepliesFillWhatTheyCarry) {
    const SearchCase cases[] = {
        {"full hit", R"({"success":true,"name":"雪碧","guige":"500ml","price":"12.50"})", "雪碧",
         "500ml", 12.5, true},
        {"null guige", R"({"success":true,"name":"A","guige":null,"price":1})", "A", "null", 1,
         true},
        {"true only inside a message", R"({"msg":"is true","name":"B","guige":"g","price":2})", "B",
         "g", 2, true},
        {"miss", R"({"success":false,"name":"X","guige":"X","price":9})", "typed", "typed", 7,
         false},
        {"hit that is no object", R"(true)", "typed", "typed", 7, false},
        {"hit with the name only", R"({"success":true,"name":"C"})", "C", "typed", 7, true},
    };
    for (const auto& c : cases) {
        shop.setReply(kSearch, c.reply);
        form->nameEdit->setText(QStringLiteral("typed"));
        form->sizeEdit->setText(QStringLiteral("typed"));
        form->priceEdit->setFromText(QStringLiteral("7"));
        form->goodsNoEdit->setText(QStringLiteral("kept"));
        form->barcodeinputEdit->setText(QStringLiteral("6901234567892"));
        form->barcodeinputEdit->setFocus();
        // Clicking the goods number field leaves the barcode field, which starts the search; on a
        // miss, focus stays where the click put it.
        QTest::mouseClick(form->goodsNoEdit, Qt::LeftButton); // leaves the barcode field
        EXPECT_EQ(form->nameEdit->text(), c.nameText) << c.name;
        EXPECT_EQ(form->sizeEdit->text(), c.guige) << c.name;
        EXPECT_EQ(form->priceEdit->Value(), c.price) << c.name;
        EXPECT_EQ(form->goodsNoEdit->text(), QStringLiteral("kept")) << c.name;
        EXPECT_EQ(focused(), c.focusesName ? form->nameEdit : form->goodsNoEdit) << c.name;
    }
    EXPECT_EQ(status(), QString()); // the lookup never writes the status line
}

// A miss lights the barcode field's frame, checked through isFrameLit and through the pixel one
// column in at mid height, and the light clears by itself. Neither a hit nor a miss changes the
// barcode text or the status line.
TEST_F(OperationsTest, AMissLightsTheBarcodeFrameForAMomentAndChangesNoText) {
    const auto frameColour = [this] {
        const QImage image = form->barcodeinputEdit->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    };
    const QColor lit(0xD0, 0x1C, 0x00);
    for (const bool miss : {false, true}) {
        shop.setReply(kSearch, miss ? R"({"success":false})"
                                    : R"({"success":true,"name":"N","guige":"G","price":1})");
        form->nameEdit->setText(QStringLiteral("typed"));
        form->barcodeinputEdit->setText(QStringLiteral(" 6901234567892"));
        form->barcodeinputEdit->setFocus();
        enter();
        EXPECT_EQ(form->barcodeinputEdit->isFrameLit(), miss) << miss;
        EXPECT_EQ(frameColour() == lit, miss) << miss;
        EXPECT_EQ(form->barcodeinputEdit->text(), QStringLiteral(" 6901234567892")) << miss;
        EXPECT_EQ(form->nameEdit->text(), miss ? QStringLiteral("typed") : QStringLiteral("N"));
        EXPECT_EQ(status(), QString()) << miss;
    }
    EXPECT_TRUE(waitFor([this] { return !form->barcodeinputEdit->isFrameLit(); }));
    EXPECT_NE(frameColour(), lit);
}

// A price that does not convert raises the money field's own conversion error in a message box;
// name and guige are still filled, and the price stays 0.
TEST_F(OperationsTest, ASearchPriceThatIsNoNumberShowsTheFieldsError) {
    shop.setReply(kSearch, R"({"success":true,"name":"N","guige":"G","price":"abc"})");
    MessageBoxWatcher watcher;
    type("6901234567892");
    enter();
    EXPECT_EQ(watcher.texts,
              QStringList(QStringLiteral("'abc' is not a valid floating point value.")));
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("N"));
    EXPECT_EQ(form->sizeEdit->text(), QStringLiteral("G"));
    EXPECT_EQ(form->priceEdit->Value(), 0);
}

// Prices go out in short general form: 12.5 stays 12.5, an empty field sends 0, and 1234567 goes
// out as 999999.
TEST_F(OperationsTest, PricesGoOutInGeneralFormat) {
    logIn();
    const std::pair<const char*, const char*> cases[] = {
        {"12.5", "12.5"}, {"1234567", "999999"}, {"", "0"}, {"0.5", "0.5"}};
    for (const auto& [typed, sent] : cases) {
        form->barcodeinputEdit->setText(QStringLiteral("1"));
        form->priceEdit->setFromText(QString::fromLatin1(typed));
        QTest::mouseClick(form->saveBtn, Qt::LeftButton);
        EXPECT_TRUE(
            shop.sentTo(kGoods).last().contains(QStringLiteral(R"("price":"%1")").arg(sent)))
            << typed;
    }
}

// A rejected goods add leaves every field as typed. Enter in the amount field clicked save, so
// focus ends on the button.
TEST_F(OperationsTest, AFailedGoodsAddKeepsEveryField) {
    logIn();
    shop.setReply(kGoods, R"({"success":false})");
    form->barcodeinputEdit->setText(QStringLiteral("123"));
    form->nameEdit->setText(QStringLiteral("n"));
    form->amountEdit->setText(QStringLiteral("1.5"));
    form->price2Edit->setFromText(QStringLiteral("4"));
    form->amountEdit->setFocus();
    enter();
    EXPECT_EQ(status(), QStringLiteral("提交入库数据错误，请联系客服"));
    EXPECT_EQ(form->barcodeinputEdit->text(), QStringLiteral("123"));
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("n"));
    EXPECT_EQ(form->amountEdit->text(), QStringLiteral("1.5"));
    EXPECT_EQ(form->price2Edit->Value(), 4);
    EXPECT_EQ(focused(), form->saveBtn);
}

// Counts go out exactly as typed, so 007 keeps its zeros, while the barcode is trimmed. An empty
// amount drops its key, and an all-blank row becomes an empty object. Success clears both fields
// and refocuses the barcode field.
TEST_F(OperationsTest, StocktakeSendsTheCountAsTyped) {
    logIn();
    showStocktake();
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"12", "007", R"([{"barcode":"12","amount":"007"}])"},
        {" 69012345678901234 ", "1.5", R"([{"barcode":"69012345678901234","amount":"1.5"}])"},
        {"5", "", R"([{"barcode":"5"}])"},
        {"   ", "", R"([{}])"},
    };
    for (const auto& [barcode, amount, rows] : cases) {
        form->barcodeEdit2->setText(QString::fromLatin1(barcode));
        form->amountEdit2->setText(QString::fromLatin1(amount));
        form->amountEdit2->setFocus();
        enter();
        EXPECT_EQ(shop.sentTo(kCount).last(),
                  QStringLiteral(R"({"shopid":"100001","fendian":"0","rows":%1})").arg(rows));
        EXPECT_EQ(form->barcodeEdit2->text(), QString());
        EXPECT_EQ(form->amountEdit2->text(), QString());
        EXPECT_EQ(focused(), form->barcodeEdit2);
    }
    EXPECT_FALSE(shop.sentTo(kCount).join(QString()).contains(QStringLiteral("goods_id")));
    EXPECT_TRUE(shop.sentTo(kSearch).isEmpty());

    // The string "false" fails a count too, and both fields are kept for a retry.
    shop.setReply(kCount, R"({"success":"false"})");
    form->barcodeEdit2->setText(QStringLiteral("9"));
    form->amountEdit2->setText(QStringLiteral("3"));
    QTest::mouseClick(form->pandianBtn, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("提交盘点数据错误，请联系客服"));
    EXPECT_EQ(form->barcodeEdit2->text(), QStringLiteral("9"));
    EXPECT_EQ(form->amountEdit2->text(), QStringLiteral("3"));
}

// An empty barcode stops both submits before the login panel opens or any request is made.
TEST_F(OperationsTest, AnEmptyBarcodeDoesNothingAtAll) {
    QTest::mouseClick(form->saveBtn, Qt::LeftButton);
    showStocktake();
    QTest::mouseClick(form->pandianBtn, Qt::LeftButton);
    EXPECT_FALSE(form->loginpanel->isVisible());
    EXPECT_EQ(shop.requestCount(), 0);
}

struct UnexpectedReplyCase {
    const char* name;
    QByteArray reply; // empty: the service is unreachable
    QString loginText;
    QString goodsText;
    QString countText;
};

// Three failures, each on a fresh form: no service at all, a reply that is not a JSON object, and
// an object without success. Each one leaves the panel open, the shop id empty and the fields as
// typed, and changes only the status line.
TEST_F(OperationsTest, UnexpectedRepliesChangeNothingButTheStatusLine) {
    const UnexpectedReplyCase cases[] = {
        {"unreachable",
         {},
         "连接服务器失败，请检查网络后重试",
         "连接服务器失败，请检查网络后重试",
         "连接服务器失败，请检查网络后重试"},
        {"no object", "<html>busy</html>", "登录失败!", "提交入库数据错误，请联系客服",
         "提交盘点数据错误，请联系客服"},
        {"no success member", R"({"ok":true})", "登录失败!", "提交入库数据错误，请联系客服",
         "提交盘点数据错误，请联系客服"},
    };
    // Nothing is expected to listen on port 1, so requests sent there fail to connect.
    const QString deadUrl = QStringLiteral("https://127.0.0.1:1");
    for (const auto& c : cases) {
        form = std::make_unique<TForm1>(AppOptions{c.reply.isEmpty() ? deadUrl : shop.baseUrl(),
                                                   shop.certificate(),
                                                   /*mute=*/true});
        showActive(form.get());
        for (const QByteArray& path : {kLogin, kGoods, kCount})
            shop.setReply(path, c.reply);

        form->barcodeinputEdit->setText(QStringLiteral("1"));
        QTest::mouseClick(form->saveBtn, Qt::LeftButton);
        QTest::keyClicks(form->shopidEdit, "7");
        QTest::mouseClick(form->loginbtn, Qt::LeftButton);
        EXPECT_EQ(status(), c.loginText) << c.name;
        EXPECT_TRUE(form->loginpanel->isVisible()) << c.name;
        EXPECT_EQ(form->CurrentShopId, QString()) << c.name;

        logIn();
        QTest::mouseClick(form->saveBtn, Qt::LeftButton);
        EXPECT_EQ(status(), c.goodsText) << c.name;
        EXPECT_EQ(form->barcodeinputEdit->text(), QStringLiteral("1")) << c.name;

        showStocktake();
        form->barcodeEdit2->setText(QStringLiteral("2"));
        QTest::mouseClick(form->pandianBtn, Qt::LeftButton);
        EXPECT_EQ(status(), c.countText) << c.name;
        EXPECT_EQ(form->barcodeEdit2->text(), QStringLiteral("2")) << c.name;
    }
}

// A save clicked while the 400 ms search waits runs at once with the values from before the
// search. When the reply arrives, it fills the page the save has just cleared. The busy cursor is
// sampled from inside the wait and must be gone afterwards.
TEST_F(OperationsTest, ASubmitDuringTheLookupRunsFirstWithTheValuesBeforeIt) {
    prepareSlowLookup();
    bool busyCursor = false;
    QTimer::singleShot(100, [&] {
        busyCursor = QGuiApplication::overrideCursor() &&
                     QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
        QTest::mouseClick(form->saveBtn, Qt::LeftButton);
    });
    QTest::keyClick(form->barcodeinputEdit, Qt::Key_Tab); // leaves the field: the lookup waits
    // By the time the Tab click returns, both the timer's save and the search have finished.
    const QStringList goods = shop.sentTo(kGoods);
    ASSERT_EQ(goods.size(), 1);
    EXPECT_TRUE(goods[0].contains(R"("name":"before")"));
    // The lookup's values land in the page the goods add has just cleared.
    EXPECT_EQ(form->barcodeinputEdit->text(), QString());
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("looked up"));
    EXPECT_EQ(focused(), form->nameEdit);
    EXPECT_TRUE(busyCursor); // the clerk sees the wait
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A press on save moves focus out of the barcode field, and that focus change waits for the
// search. The release that arrives in the meantime still completes a click: it submits the old
// values, leaves the button up and causes only one search.
TEST_F(OperationsTest, AClickStraightFromTheBarcodeFieldSubmitsDuringTheLookup) {
    prepareSlowLookup();
    const QPoint middle = form->saveBtn->rect().center();
    // The clerk's release arrives while the press's focus change waits for the lookup.
    QTimer::singleShot(100,
                       [&] { QTest::mouseRelease(form->saveBtn, Qt::LeftButton, {}, middle); });
    QTest::mousePress(form->saveBtn, Qt::LeftButton, {}, middle);
    const QStringList goods = shop.sentTo(kGoods);
    ASSERT_EQ(goods.size(), 1);
    EXPECT_TRUE(goods[0].contains(R"("name":"before")"));
    EXPECT_EQ(shop.sentTo(kSearch).size(), 1);
    EXPECT_FALSE(form->saveBtn->isDown());
    EXPECT_EQ(form->nameEdit->text(), QStringLiteral("looked up"));
}

} // namespace
