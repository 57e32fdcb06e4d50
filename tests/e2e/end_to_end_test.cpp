// The real tool, headless, against the real companion service over TLS.
#include "catalog_import.h"
#include "controls/status_bar.h"
#include "data_dir.h"
#include "fields/currency_field.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "gui_helpers.h"
#include "main.h"
#include "password.h"
#include "records_export.h"
#include "shop_server.h"
#include "sqlite_store.h"

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(EndToEnd, TheDailyJobReachesTheService) {
    QTemporaryDir folder;
    const DataDir data{folder.path().toStdString()};
    data.ensureCertificate();
    SqliteStore(data.databasePath()).addShop("100001", hashPassword("店铺 pw"));
    std::istringstream catalog("6901234567892,可口可乐,330ml,3.50\n");
    SqliteStore catalogStore(data.databasePath());
    importCatalog(catalogStore, catalog);
    ShopServer server(sqliteUrl(data.databasePath()), data.certificatePath(), data.keyPath());
    const int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });

    QFile certificate(QString::fromStdString(data.certificatePath()));
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly));
    TForm1 form(AppOptions{QStringLiteral("https://localhost:%1").arg(port), certificate.readAll(),
                           /*mute=*/true});
    showActive(&form);
    const auto type = [](const QString& text) { typeText(QApplication::focusWidget(), text); };
    const auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

    type("6901234567892");
    enter(); // the lookup fills the page
    EXPECT_EQ(form.nameEdit->text(), QStringLiteral("可口可乐"));
    EXPECT_EQ(form.priceEdit->Value(), 3.5);
    enter();
    type("K-1");
    for (int i = 0; i < 4; ++i)
        enter(); // through 规格 and both prices to the quantity
    type("24");
    enter(); // submits: the login panel asks first
    ASSERT_EQ(QApplication::focusWidget(), form.shopidEdit);
    type("100001");
    enter();
    type(QStringLiteral("店铺 pw"));
    enter();
    enter(); // logs in, and the goods record goes out
    EXPECT_EQ(form.StatusBar1->panelText(0), QStringLiteral("已提交入库数据到服务器端"));

    form.PageControl1->setCurrentIndex(1);
    form.barcodeEdit2->setFocus();
    type("6901234567892");
    enter();
    type("23.5");
    enter();
    EXPECT_EQ(form.StatusBar1->panelText(0), QStringLiteral("已提交盘点数据到服务器端"));

    server.stop();
    serving.join();
    SqliteStore store(data.databasePath());
    std::ostringstream goods;
    exportRecords(store, {"100001", Store::RecordKind::StockIn, {}, {}, false},
                  HeaderNames::English, false, goods);
    const std::string header =
        "record,received_at,barcode,name,goods_no,guige,price,price2,amount\r\n";
    const std::string row = ",6901234567892,可口可乐,K-1,330ml,3.5,0,24\r\n";
    EXPECT_EQ(goods.str().rfind(header + "1,", 0), 0u) << goods.str();
    EXPECT_EQ(goods.str().substr(goods.str().size() - row.size()), row);
    const auto counts = store.countsOf("100001");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].barcode, "6901234567892");
    EXPECT_EQ(counts[0].amount, "23.5");
}

} // namespace
