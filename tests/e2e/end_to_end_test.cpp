// The real tool, headless, against the real companion service over TLS.
#include "catalog_import.h"
#include "certificate_commands.h"
#include "command_line.h"
#include "controls/status_bar.h"
#include "data_dir.h"
#include "fields/currency_field.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "gui_helpers.h"
#include "main.h"
#include "password.h"
#include "records_export.h"
#include "settings_file.h"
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

// The service in this process over a fresh data folder with its own CA: shop 100001 and a
// catalogue that knows one barcode.
class ServedShop {
public:
    ServedShop() {
        data.ensureCertificate();
        SqliteStore(data.databasePath()).addShop("100001", hashPassword("店铺 pw"));
        std::istringstream catalog("6901234567892,可口可乐,330ml,3.50\n");
        SqliteStore catalogStore(data.databasePath());
        importCatalog(catalogStore, catalog);
        server = std::make_unique<ShopServer>(sqliteUrl(data.databasePath()),
                                              data.certificatePath(), data.keyPath());
        port = server->bind("127.0.0.1", 0);
        serving = std::thread([this] { server->run(); });
    }
    ~ServedShop() { stop(); }
    void stop() {
        if (!serving.joinable())
            return;
        server->stop();
        serving.join();
    }
    QString url() const { return QStringLiteral("https://localhost:%1").arg(port); }

    QTemporaryDir folder;
    const DataDir data{folder.path().toStdString()};
    std::unique_ptr<ShopServer> server;
    int port = 0;
    std::thread serving;
};

void typeIntoFocus(const QString& text) {
    typeText(QApplication::focusWidget(), text);
}
void pressEnter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void lookUp() {
    typeIntoFocus("6901234567892");
    pressEnter(); // the lookup fills the page
}

// After the lookup: adds goods of that barcode, logging in on the way.
void addGoodsLoggingIn(TForm1& form) {
    pressEnter();
    typeIntoFocus("K-1");
    for (int i = 0; i < 4; ++i)
        pressEnter(); // through 规格 and both prices to the quantity
    typeIntoFocus("24");
    pressEnter(); // submits: the login panel asks first
    ASSERT_EQ(QApplication::focusWidget(), form.shopidEdit);
    typeIntoFocus("100001");
    pressEnter();
    typeIntoFocus(QStringLiteral("店铺 pw"));
    pressEnter();
    pressEnter(); // logs in, and the goods record goes out
}

TEST(EndToEnd, TheDailyJobReachesTheService) {
    ServedShop shop;
    const DataDir& data = shop.data;
    const int port = shop.port;
    QFile certificate(QString::fromStdString(data.certificatePath()));
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly));
    TForm1 form(AppOptions{QStringLiteral("https://localhost:%1").arg(port), certificate.readAll(),
                           /*mute=*/true});
    showActive(&form);

    lookUp();
    EXPECT_EQ(form.nameEdit->text(), QStringLiteral("可口可乐"));
    EXPECT_EQ(form.priceEdit->Value(), 3.5);
    addGoodsLoggingIn(form);
    EXPECT_EQ(form.StatusBar1->panelText(0), QStringLiteral("已提交入库数据到服务器端"));

    form.PageControl1->setCurrentIndex(1);
    form.barcodeEdit2->setFocus();
    lookUp();
    typeIntoFocus("23.5");
    pressEnter();
    EXPECT_EQ(form.StatusBar1->panelText(0), QStringLiteral("已提交盘点数据到服务器端"));

    shop.stop();
    SqliteStore store(data.databasePath());
    std::ostringstream goods;
    exportRecords(store, {"100001", Store::RecordKind::StockIn, {}, {}, false}, false, goods);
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

// What the service's till-file writes, saved where a till keeps it.
QString saveTillFile(const QString& folder, const ServedShop& shop, const QString& url) {
    const QString path = folder + QStringLiteral("/pelmora-tool.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(tillFileText(shop.data, url.toStdString())));
    return path;
}

// Started as a till's shortcut starts it: the till file beside the program, or named by
// --settings, and nothing else about the service.
TEST(EndToEnd, TheTillFileAloneReachesTheService) {
    ServedShop shop;
    QTemporaryDir programFolder;
    const QString tillFile = saveTillFile(programFolder.path(), shop, shop.url());
    const QString nowhere = programFolder.filePath(QStringLiteral("none/pelmora-tool.ini"));
    const std::pair<QStringList, QStringList> starts[] = {
        {{"pelmora-tool", "--mute"}, settingsPlaces(programFolder.path())},
        {{"pelmora-tool", "--mute", "--settings", tillFile}, {nowhere}},
    };
    for (const auto& [arguments, places] : starts) {
        const auto parsed = parseCommandLine(arguments, places);
        ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed))
            << arguments.join(' ').toStdString();
        TForm1 form(std::get<AppOptions>(parsed));
        showActive(&form);
        lookUp();
        EXPECT_EQ(form.nameEdit->text(), QStringLiteral("可口可乐"));
        addGoodsLoggingIn(form);
        EXPECT_EQ(form.StatusBar1->panelText(0), QStringLiteral("已提交入库数据到服务器端"));
    }
    shop.stop();
    EXPECT_EQ(SqliteStore(shop.data.databasePath()).totals().records, 2);
}

// A till file trusts its own shop's CA only: another service, with a CA of its own, is
// refused, and nothing reaches it.
TEST(EndToEnd, AServiceNotUnderTheTillFilesCaIsRefused) {
    ServedShop shop, stranger;
    QTemporaryDir programFolder;
    const QString tillFile = saveTillFile(programFolder.path(), shop, stranger.url());
    const auto parsed = parseCommandLine({"pelmora-tool", "--mute", "--settings", tillFile},
                                         {programFolder.filePath(QStringLiteral("none"))});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed));
    TForm1 form(std::get<AppOptions>(parsed));
    showActive(&form);
    lookUp();
    EXPECT_EQ(form.nameEdit->text(), QString());
    typeIntoFocus(QStringLiteral("可口可乐"));
    addGoodsLoggingIn(form);
    EXPECT_EQ(form.StatusBar1->panelText(0), QStringLiteral("连接服务器失败，请检查网络后重试"));
    stranger.stop();
    EXPECT_EQ(SqliteStore(stranger.data.databasePath()).totals().records, 0);
}

} // namespace
