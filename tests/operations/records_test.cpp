/*
 * Drives the main window through goods and stocktake submits against the fake shop and checks what
 * the records page's model gains from each. Every case scripts the same reply on both endpoints
 * and submits from one page, either already logged in or through the login panel. It then reads
 * the newest row, its time and the running counts. The counts build up across the cases of one
 * test, so the order of the table matters. A second test checks that a login finished while the
 * records tab is showing leaves the pending submit unsent.
 */
#include "controls/caption_panel.h"
#include "controls/push_button.h"
#include "fields/text_field.h"
#include "main.h"
#include "records/records_model.h"
#include "records/records_page.h"
#include "window_fixture.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Selects which of the two submit pages submit() fills and clicks.
enum class Page { Goods, Stocktake };

// One scripted submit and what the records must show after it; the counts are running totals over
// the whole table, not per case.
struct OutcomeCase {
    const char* what;
    Page page;
    QByteArray reply;
    bool loggedIn;   // otherwise the submit opens the login panel and resumes after the login
    QStringList row; // 类型, 条码, 名称, 数量, 结果
    RecordsModel::Counts counts; // after this case
};

class RecordsTest : public WindowTest {
protected:
    RecordsModel* records = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        // The records page sits at tab index 2; every check below reads its model directly.
        records = qobject_cast<RecordsPage*>(form->PageControl1->widget(2))->model();
    }
    // Row 0 is read as the newest entry. Only the columns from Kind onward are compared, so the
    // row can match a fixed list; the time cell depends on the clock and is checked separately by
    // its format.
    QStringList newestRow() const {
        QStringList cells;
        for (int column = RecordsModel::Kind; column < RecordsModel::ColumnCount; ++column)
            cells << records->index(0, column).data().toString();
        return cells;
    }
    // The inputs carry stray spaces and a leading zero on purpose. The expected rows show the
    // barcodes trimmed (" 6901234567892 " becomes 6901234567892, "\t42 " becomes 42), while the
    // name keeps its trailing space and the amount stays "02".
    void submit(Page page) {
        if (page == Page::Goods) {
            form->PageControl1->setCurrentIndex(0);
            form->barcodeinputEdit->setText(QStringLiteral(" 6901234567892 "));
            form->nameEdit->setText(QStringLiteral("可口可乐 "));
            form->amountEdit->setText(QStringLiteral("02"));
            QTest::mouseClick(form->saveBtn, Qt::LeftButton);
        } else {
            form->PageControl1->setCurrentIndex(1);
            form->barcodeEdit2->setText(QStringLiteral("\t42 "));
            form->amountEdit2->setText(QStringLiteral("1.5"));
            QTest::mouseClick(form->pandianBtn, Qt::LeftButton);
        }
    }
};

TEST_F(RecordsTest, EveryJudgedSubmitAddsItsRowAndCounts) {
    // Counts are {goodsAdded, counted, failed}. Traced: a refused or empty goods reply adds 1 to
    // failed, so failed is 2 before the first count. A reply without success true, such as
    // {"ok":true}, is judged like success false, while the string "true" is accepted. Every
    // stocktake row after the first one for code 42 carries an extra suffix; repeated goods rows
    // never do.
    const OutcomeCase cases[] = {
        {"goods added",
         Page::Goods,
         R"({"success":true})",
         true,
         {"入库", "6901234567892", "可口可乐 ", "02", "已提交"},
         {1, 0, 0}},
        {"goods refused",
         Page::Goods,
         R"({"success":false})",
         true,
         {"入库", "6901234567892", "可口可乐 ", "02", "被拒绝"},
         {1, 0, 1}},
        {"goods, empty reply",
         Page::Goods,
         "",
         true,
         {"入库", "6901234567892", "可口可乐 ", "02", "连接失败"},
         {1, 0, 2}},
        {"counted",
         Page::Stocktake,
         R"({"success":"true"})",
         true,
         {"盘点", "42", "", "1.5", "已提交"},
         {1, 1, 2}},
        {"count refused",
         Page::Stocktake,
         R"({"ok":true})",
         true,
         {"盘点", "42", "", "1.5", "被拒绝 · 重复"},
         {1, 1, 3}},
        {"count, empty reply",
         Page::Stocktake,
         "",
         true,
         {"盘点", "42", "", "1.5", "连接失败 · 重复"},
         {1, 1, 4}},
        {"goods after a login",
         Page::Goods,
         R"({"success":true})",
         false,
         {"入库", "6901234567892", "可口可乐 ", "02", "已提交"},
         {2, 1, 4}},
        {"count after a login",
         Page::Stocktake,
         R"({"success":true})",
         false,
         {"盘点", "42", "", "1.5", "已提交 · 重复"},
         {2, 2, 4}},
    };
    for (const OutcomeCase& c : cases) {
        // Both endpoints get the case's reply, so whichever page submits meets it; an empty reply
        // stands for the service answering with nothing.
        shop.setReply("/app/goods/add", c.reply);
        shop.setReply("/push/msg/check_goods", c.reply);
        const int rowsBefore = records->rowCount();
        if (!c.loggedIn) {
            // Clearing the shop id makes the submit stop at the login panel, where it must wait
            // without adding a row until the login completes.
            form->CurrentShopId.clear();
            submit(c.page);
            ASSERT_TRUE(form->loginpanel->isVisible()) << c.what;
            EXPECT_EQ(records->rowCount(), rowsBefore) << c.what << ": nothing judged yet";
            form->shopidEdit->setText(QStringLiteral("100001"));
            // The row expected after this click shows that the held submit resumes once the login
            // succeeds.
            QTest::mouseClick(form->loginbtn, Qt::LeftButton);
        } else {
            form->CurrentShopId = QStringLiteral("100001");
            submit(c.page);
        }
        // Exactly one row is added per judged submit, whatever the verdict.
        ASSERT_EQ(records->rowCount(), rowsBefore + 1) << c.what;
        EXPECT_EQ(newestRow(), c.row) << c.what;
        const QString time = records->index(0, RecordsModel::Time).data().toString();
        EXPECT_TRUE(QTime::fromString(time, QStringLiteral("HH:mm:ss")).isValid()) << c.what;
        const RecordsModel::Counts counts = records->counts();
        EXPECT_EQ(counts.goodsAdded, c.counts.goodsAdded) << c.what;
        EXPECT_EQ(counts.counted, c.counts.counted) << c.what;
        EXPECT_EQ(counts.failed, c.counts.failed) << c.what;
    }
    // Four cases use each endpoint, and refusals and empty replies are counted too, so every
    // submit reached the service exactly once.
    EXPECT_EQ(shop.sentTo("/app/goods/add").size(), 4);
    EXPECT_EQ(shop.sentTo("/push/msg/check_goods").size(), 4);
}

// Starts logged out, so clicking save opens the login panel with a goods submit pending. Switching
// to the records tab before logging in must drop it: the login succeeds, yet neither endpoint is
// called and no row appears.
TEST_F(RecordsTest, ALoginWhileTheRecordsPageShowsResumesNoSubmit) {
    form->barcodeinputEdit->setText(QStringLiteral("1"));
    form->barcodeEdit2->setText(QStringLiteral("2"));
    QTest::mouseClick(form->saveBtn, Qt::LeftButton); // logged out: the panel opens
    ASSERT_TRUE(form->loginpanel->isVisible());
    QTabBar* tabs = form->PageControl1->tabBar();
    // Clicks the tab itself rather than calling setCurrentIndex, so the switch goes through the
    // tab bar as a user's would.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    ASSERT_EQ(form->PageControl1->currentIndex(), 2);
    form->shopidEdit->setText(QStringLiteral("100001"));
    QTest::mouseClick(form->loginbtn, Qt::LeftButton);
    EXPECT_EQ(form->CurrentShopId, QStringLiteral("100001"));
    EXPECT_TRUE(shop.sentTo("/app/goods/add").isEmpty());
    EXPECT_TRUE(shop.sentTo("/push/msg/check_goods").isEmpty());
    EXPECT_EQ(records->rowCount(), 0);
}

} // namespace
