// Prices read from the service and sent to it, in the region the program started in and in
// regions with a decimal comma. CTest runs this once more with LC_ALL=de_DE.UTF-8.
#include "fields/currency_field.h"
#include "fields/text_field.h"
#include "main.h"
#include "records/csv_writer.h"
#include "records/records_model.h"
#include "records/records_page.h"
#include "region_scope.h"
#include "window_fixture.h"

#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QByteArray kSearch = "/sh/code/search";
const QByteArray kGoods = "/app/goods/add";

class RegionTest : public WindowTest {
protected:
    // A lookup that fills the retail price 12, a member price typed as 3.5 and a quantity
    // of 2.5, then the goods add: what goes out and what the records show.
    void submitOneRecord(const char* region) {
        shop.setReply(kSearch, R"({"success":true,"name":"N","guige":"G","price":12})");
        MessageBoxWatcher watcher;
        form->barcodeinputEdit->setText(QStringLiteral("6901234567892"));
        form->barcodeinputEdit->setFocus();
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
        EXPECT_EQ(watcher.texts, QStringList()) << region;
        EXPECT_EQ(form->priceEdit->Value(), 12) << region;
        form->price2Edit->setFocus();
        QTest::keyClicks(form->price2Edit, QStringLiteral("3.5"));
        form->amountEdit->setFocus();
        QTest::keyClicks(form->amountEdit, QStringLiteral("2.5"));
        QTest::keyClick(form->amountEdit, Qt::Key_Return);
        ASSERT_FALSE(shop.sentTo(kGoods).isEmpty()) << region;
        EXPECT_TRUE(shop.sentTo(kGoods).last().contains(
            QStringLiteral(R"("price":"12","price2":"%1","amount":"2.5")")
                .arg(RegionScope::regional("3.5"))))
            << region << " " << shop.sentTo(kGoods).last().toStdString();
        const auto* records = qobject_cast<RecordsPage*>(form->PageControl1->widget(2))->model();
        const QStringList newest = records->table().at(1);
        EXPECT_EQ(newest.at(RecordsModel::Amount), QStringLiteral("2.5")) << region;
        EXPECT_TRUE(CsvWriter::document(records->table()).contains(",N,2.5,")) << region;
    }
};

TEST_F(RegionTest, PricesOnTheWireInTheStartingRegionAndWithADecimalComma) {
    form->CurrentShopId = QStringLiteral("100001");
    submitOneRecord("as started");
    for (const char* region : kTestRegions) {
        const RegionScope scope(region);
        ASSERT_TRUE(scope.applied()) << region << " is not installed: run scripts/setup";
        submitOneRecord(region);
    }
}

} // namespace
