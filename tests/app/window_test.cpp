/*
 * Tests the main window as a clerk meets it: title, fixed size, start page and focus, control
 * positions and length limits, Tab order on each page, and deferred loading of the network module.
 * It also covers the login panel that opens when saving while logged out, the guarded-handler
 * error box and the banner link. The WindowTest fixture supplies form, the window under test.
 * Helpers such as waitFor and MessageBoxWatcher capture effects that come after the triggering
 * event. UrlCatcher stands in for the desktop's https handler, so a banner click can be checked
 * without a browser.
 */
#include "controls/banner.h"
#include "controls/caption_panel.h"
#include "controls/push_button.h"
#include "controls/status_bar.h"
#include "error_box.h"
#include "fields/currency_field.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "gui_helpers.h"
#include "main.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// Takes the place of the browser: records the addresses the program asks to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL passed to open, in call order.
    QList<QUrl> opened;
public slots:
    // A slot because QDesktopServices::setUrlHandler calls the handler by its method name.
    void open(const QUrl& url) { opened << url; }
};

namespace {

// Reads the shown text of a label, push button or line edit, and gives an empty string for any
// other widget, so rows for the image, the tab widget and the status bar expect no text.
QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        return field->text();
    return {};
}

TEST_F(WindowTest, StartsOnTheGoodsPageReadyForABarcode) {
    // Form1, the global window pointer, must point at the fixture's form.
    EXPECT_EQ(Form1, form.get());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("店铺电脑收银系统-辅助工具"));
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Pelmora收银入库盘点"));
    EXPECT_EQ(form->size(), QSize(600, 517));
    // Equal minimum and maximum sizes fix the window at 600 by 517, and with no minimize or
    // maximize hints only the close button is offered.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    // Focus starts in the goods page barcode field, so scanning can begin at once.
    EXPECT_EQ(QApplication::focusWidget(), form->barcodeinputEdit);
    EXPECT_FALSE(form->loginpanel->isVisible());
    // the icons come once the event loop runs, at every size drawn
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowIcon().availableSizes().size(), 8);
    EXPECT_EQ(form->StatusBar1->panelText(0), QString());
    EXPECT_EQ(form->StatusBar1->panelText(1), QStringLiteral("*需配合Pelmora收银V2023版使用"));
    // Only the horizontal alignment bits are compared, so any vertical flag is ignored.
    EXPECT_EQ(form->StatusBar1->panel(1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(form->StatusBar1->panel(0)->width(), 400);
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("远程入库"));
    EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("远程盘点"));
    // The 297-wide login panel is centred on the window's frame width, not its client width, and
    // sits at y 223.
    EXPECT_EQ(form->loginpanel->x(), (form->frameGeometry().width() - 297) / 2);
    EXPECT_EQ(form->loginpanel->y(), 223);
}

// A control, the widget it must be parented to, its geometry in that parent's coordinates, and its
// text as textOf reads it.
struct ControlRow {
    QWidget* control;
    QWidget* parent;
    QRect geometry;
    QString text;
};

// libcurl and the TLS library come with the network module, loaded at the first key typed.
TEST_F(WindowTest, LoadsTheNetworkModuleAtTheFirstKeyNotAtStart) {
    // The short wait lets start-up events run, so an unloaded module shows loading is held back,
    // not merely still on its way.
    QTest::qWait(50);
    EXPECT_FALSE(form->SslHttpCli1->isLoaded());
    QTest::keyClick(form->barcodeinputEdit, Qt::Key_6);
    // Loading may finish after the key event returns, hence waitFor.
    EXPECT_TRUE(waitFor([&] { return form->SslHttpCli1->isLoaded(); }));
}

TEST_F(WindowTest, EveryControlStandsWhereTheLayoutPutsIt) {
    TForm1& f = *form;
    // Each geometry is relative to the parent given: the tab sheets for page fields, loginpanel
    // for the login fields.
    const ControlRow rows[] = {
        {f.Image1, &f, {0, 0, 600, 130}, {}},
        {f.PageControl1, &f, {0, 133, 600, 354}, {}},
        {f.StatusBar1, &f, {0, 495, 600, 22}, {}},
        {f.Label2, f.TabSheet1, {62, 17, 92, 15}, QStringLiteral("商品条码(*):")},
        {f.barcodeinputEdit, f.TabSheet1, {162, 11, 268, 26}, {}},
        {f.Label3, f.TabSheet1, {62, 55, 92, 15}, QStringLiteral("商品名称(*):")},
        {f.nameEdit, f.TabSheet1, {162, 49, 268, 26}, {}},
        {f.Label21, f.TabSheet1, {86, 94, 68, 15}, QStringLiteral("商品货号:")},
        {f.goodsNoEdit, f.TabSheet1, {162, 87, 268, 26}, {}},
        {f.Label37, f.TabSheet1, {116, 132, 38, 15}, QStringLiteral("规格:")},
        {f.sizeEdit, f.TabSheet1, {162, 126, 268, 26}, {}},
        {f.Label5, f.TabSheet1, {101, 171, 53, 15}, QStringLiteral("零售价:")},
        {f.priceEdit, f.TabSheet1, {162, 164, 268, 27}, {}},
        {f.Label10, f.TabSheet1, {101, 209, 53, 15}, QStringLiteral("会员价:")},
        {f.price2Edit, f.TabSheet1, {162, 202, 268, 27}, {}},
        {f.Label1, f.TabSheet1, {98, 248, 56, 14}, QStringLiteral("数量(*):")},
        {f.amountEdit, f.TabSheet1, {162, 241, 268, 26}, {}},
        {f.saveBtn, f.TabSheet1, {241, 281, 110, 36}, QStringLiteral("录入保存")},
        {f.Label4, f.TabSheet2, {64, 25, 92, 15}, QStringLiteral("商品条码(*):")},
        {f.barcodeEdit2, f.TabSheet2, {163, 19, 268, 26}, {}},
        {f.Label6, f.TabSheet2, {72, 80, 84, 14}, QStringLiteral("盘点数量(*):")},
        {f.amountEdit2, f.TabSheet2, {163, 73, 268, 26}, {}},
        {f.pandianBtn, f.TabSheet2, {220, 129, 151, 36}, QStringLiteral("提交盘点数量")},
        {f.sellerinputLbl, f.loginpanel, {14, 51, 61, 15}, QStringLiteral("店铺ID：")},
        {f.shopidEdit, f.loginpanel, {80, 45, 158, 26}, {}},
        {f.Label13, f.loginpanel, {29, 95, 45, 15}, QStringLiteral("密码：")},
        {f.passEdit, f.loginpanel, {80, 89, 158, 25}, {}},
        {f.loginbtn, f.loginpanel, {111, 131, 88, 27}, QStringLiteral("登录")},
    };
    for (const auto& row : rows) {
        // Object name and text label each failure, since several labels share a text and some
        // controls have none.
        const QString name = row.control->objectName() + ":" + textOf(row.control);
        EXPECT_EQ(row.control->parentWidget(), row.parent) << name.toStdString();
        EXPECT_EQ(row.control->geometry(), row.geometry) << name.toStdString();
        EXPECT_EQ(textOf(row.control), row.text) << name.toStdString();
    }
    EXPECT_EQ(f.loginpanel->size(), QSize(297, 179));
    EXPECT_EQ(f.loginpanel->caption(), QStringLiteral("登录(同手机APP登录密码)"));
    // The price field shows 0.00 while nothing has been typed.
    EXPECT_EQ(f.priceEdit->displayedText(), QStringLiteral("0.00"));
    // The maximum input length of each text field.
    const std::pair<TextField*, int> limits[] = {
        {f.barcodeinputEdit, 30}, {f.nameEdit, 50},     {f.goodsNoEdit, 30}, {f.sizeEdit, 15},
        {f.amountEdit, 8},        {f.barcodeEdit2, 30}, {f.amountEdit2, 8},  {f.shopidEdit, 6}};
    for (const auto& [field, limit] : limits)
        EXPECT_EQ(field->MaxLength(), limit) << field->objectName().toStdString();
}

// From barcodeinputEdit, where focus sits at start, Tab walks the goods page fields and button,
// then the tab bar, and wraps back to the barcode field without touching the hidden stocktake
// page.
TEST_F(WindowTest, TabWalksTheShowingPageOnly) {
    TForm1& f = *form;
    const QList<QWidget*> expected = {
        f.nameEdit,        f.goodsNoEdit, f.sizeEdit, f.priceEdit,
        f.price2Edit,      f.amountEdit,  f.saveBtn,  f.PageControl1->tabBar(),
        f.barcodeinputEdit};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // On the stocktake page the cycle is shorter and likewise skips the goods page.
    f.PageControl1->setCurrentIndex(1);
    f.barcodeEdit2->setFocus();
    for (QWidget* next :
         QList<QWidget*>{f.amountEdit2, f.pandianBtn, f.PageControl1->tabBar(), f.barcodeEdit2}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(WindowTest, AnErrorEscapingAHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
    QPushButton button(QStringLiteral("throws"), form.get());
    QString message;
    // connectGuarded catches the UserError thrown by the slot and shows it in a message box
    // instead of letting it leave the event loop.
    connectGuarded(&button, &QPushButton::clicked, form.get(), [&] { throw UserError(message); });
    MessageBoxWatcher watcher;
    message = QStringLiteral("abc");
    QTest::mouseClick(&button, Qt::LeftButton);
    message = QStringLiteral("abc.");
    QTest::mouseClick(&button, Qt::LeftButton);
    message = QStringLiteral("价格错误");
    QTest::mouseClick(&button, Qt::LeftButton);
    // A full stop is added to a message without one and not doubled when it already ends in one,
    // the Chinese message included.
    EXPECT_EQ(watcher.texts, QStringList({"abc.", "abc.", "价格错误."}));
    EXPECT_EQ(watcher.captions, QStringList(3, QStringLiteral("Pelmora收银入库盘点")));
    EXPECT_EQ(watcher.buttons, QStringList(3, QStringLiteral("OK"))); // Qt's own texts are Chinese
    // After three boxes the window still takes typing.
    QTest::keyClicks(form->barcodeinputEdit, "123");
    EXPECT_EQ(form->barcodeinputEdit->text(), QStringLiteral("123"));
}

// Each QFileDialog source text must come back changed and hold at least one Han character, so Qt's
// Chinese translation is installed.
TEST(QtTranslation, QtsOwnDialogsSpeakChinese) {
    for (const char* english : {"Look in:", "File &name:", "&Save"}) {
        const QString shown = QCoreApplication::translate("QFileDialog", english);
        EXPECT_NE(shown, QLatin1String(english));
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](QChar c) {
            return c.script() == QChar::Script_Han;
        })) << shown.toStdString();
    }
}

class LoginPanelTest : public WindowTest {
protected:
    void openPanel() {
        // Clicking save with a barcode typed while logged out opens the login panel.
        form->barcodeinputEdit->setText(QStringLiteral("1"));
        QTest::mouseClick(form->saveBtn,
                          Qt::LeftButton); // logged out: the login gate opens the panel
        ASSERT_TRUE(form->loginpanel->isVisible());
    }
    // Centre of the panel's close button in panel coordinates.
    QPoint closeButton() const { return form->loginpanel->closeButtonRect().center(); }
};

TEST_F(LoginPanelTest, CloseButtonActsOnPressAndReleaseOverIt) {
    openPanel();
    EXPECT_EQ(QApplication::focusWidget(), form->shopidEdit);
    QTest::mousePress(form->loginpanel, Qt::LeftButton, {}, closeButton());
    // Pressing over the close button and releasing elsewhere does nothing.
    QTest::mouseRelease(form->loginpanel, Qt::LeftButton, {}, QPoint(20, 100));
    EXPECT_TRUE(form->loginpanel->isVisible());

    // A right click over the button also closes the panel; closing leaves no widget focused, and
    // Tab then lands on the tab bar.
    QTest::mouseClick(form->loginpanel, Qt::RightButton, {}, closeButton());
    EXPECT_FALSE(form->loginpanel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->PageControl1->tabBar());

    openPanel();
    QTest::mouseClick(form->loginpanel, Qt::LeftButton, {}, closeButton());
    EXPECT_FALSE(form->loginpanel->isVisible());
}

TEST_F(LoginPanelTest, KeepsItsPlaceAndFieldsWhenShownAgain) {
    openPanel();
    QTest::keyClicks(form->shopidEdit, "100001");
    const QPoint start = form->loginpanel->pos();
    // Press at (40,10) and move to (10,40): the panel moves by the pointer's offset, (-30,30). The
    // move event is sent straight to the panel with the left button held.
    QTest::mousePress(form->loginpanel, Qt::LeftButton, {}, QPoint(40, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 40),
                     form->loginpanel->mapToGlobal(QPointF(10, 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form->loginpanel, &move);
    QTest::mouseRelease(form->loginpanel, Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(form->loginpanel->pos(), start + QPoint(-30, 30));

    // Closing and opening again keeps the moved position and the typed shop id.
    QTest::mouseClick(form->loginpanel, Qt::LeftButton, {}, closeButton());
    openPanel();
    EXPECT_EQ(form->loginpanel->pos(), start + QPoint(-30, 30));
    EXPECT_EQ(form->shopidEdit->text(), QStringLiteral("100001"));
}

TEST_F(LoginPanelTest, ItsBorderAndCloseButtonDoNotDrag) {
    openPanel();
    const QPoint start = form->loginpanel->pos();
    // Grabbing a point on the border or the close button and moving 25,25 must leave the panel
    // where it was.
    for (const QPoint grab : {QPoint(1, 10), QPoint(40, 1), QPoint(40, 23), closeButton()}) {
        QTest::mousePress(form->loginpanel, Qt::LeftButton, {}, grab);
        QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(25, 25)),
                         form->loginpanel->mapToGlobal(QPointF(grab + QPoint(25, 25))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->loginpanel, &move);
        QTest::mouseRelease(form->loginpanel, Qt::LeftButton, {}, QPoint(60, 120));
        EXPECT_EQ(form->loginpanel->pos(), start);
    }
}

TEST_F(WindowTest, BannerClickOpensTheMakersAddress) {
    UrlCatcher catcher;
    // The https handler goes to catcher only for the click and is removed right after it.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // The banner shows a pointing hand, and a click inside it asks to open MAKER_URL once.
    EXPECT_EQ(form->Image1->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(300, 60));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl(QStringLiteral(MAKER_URL))}));
}

} // namespace

#include "window_test.moc"
