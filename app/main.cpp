/*
 * Builds the main window by hand: two entry pages and a records page in a tab control, a hidden
 * login panel, a banner and a status line, all at fixed pixel positions, then named, wired and
 * chained into one tab order. Enter moves the focus along tabOrder(), the quantity fields drop
 * every key but digits, a point, Backspace and Enter, and a plain Return clicks a focused
 * PushButton. One ScanGuard is shared by every field and button. The network client and the sounds
 * are prepared at the first key press after the first show, and PostJson logs only a URL path and
 * whether a reply came.
 */
#include "main.h"

#include "controls/banner.h"
#include "controls/caption_panel.h"
#include "controls/flat_button.h"
#include "controls/page_control.h"
#include "controls/push_button.h"
#include "controls/status_bar.h"
#include "error_box.h"
#include "fields/currency_field.h"
#include "fields/field_fonts.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "keyboard/scan_guard.h"
#include "log_categories.h"
#include "png_resource.h"
#include "records/records_page.h"
#include "shop_service.h"
#include "sounds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

// Set by the constructor before anything else runs and cleared by the destructor only while it
// still points at the window being destroyed.
TForm1* Form1 = nullptr;

namespace {

// The status bar's top of 495 plus its height of 22 ends exactly at this height of 517.
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 517;

// Returns the same pointer it was given, so a widget can be made, placed and stored in one
// expression.
template <typename Widget> Widget* place(Widget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Captions stand right-aligned before their fields.
QLabel* caption(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    auto* label = place(new QLabel(text, parent), left, top, width, height);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Fourteen pixels high in the button text colour, unlike the other captions, which keep the
// window's colour.
QLabel* quantityCaption(QWidget* parent, const QString& text, int left, int top, int width) {
    auto* label = caption(parent, text, left, top, width, 14);
    label->setFont(windowFont(14));
    label->setForegroundRole(QPalette::ButtonText);
    return label;
}

} // namespace

// channel_ takes the client by reference, which works because SslHttpCli1 is declared, and so
// built, before channel_.
TForm1::TForm1(const AppOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      SslHttpCli1(new NetworkClient(TlsSettings{options.extraCertificates}, this)),
      SslContext1{options.extraCertificates}, options_(options), channel_(*SslHttpCli1) {
    Form1 = this; // handlers running during construction may already use Form1
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("店铺电脑收银系统-辅助工具"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(windowFont(15));
    // The window background takes the palette's button colour.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    StatusBar1 = place(new StatusBar(this), 0, 495, 600, 22);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFont(windowFont(13));
    StatusBar1->setPanelText(1, QStringLiteral("*需配合Pelmora收银V2023版使用"));

    Image1 = place(new Banner(this), 0, 0, 600, 130);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(pngResource(QStringLiteral(":/resources/banner.png")));

    PageControl1 = place(new PageControl(this), 0, 133, 600, 354);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The tab sheets are made without a parent; addTab gives them the tab control as parent.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("远程入库"));
    PageControl1->addTab(TabSheet2, QStringLiteral("远程盘点"));
    auto* records = new RecordsPage;
    records->setObjectName(QStringLiteral("RecordsPage"));
    PageControl1->addTab(records, QStringLiteral("本次记录"));
    // Each judged submit reaches the records page even before that page is first shown.
    connect(this, &TForm1::submitJudged, records, &RecordsPage::record);

    sounds_ = new Sounds(options.mute, this);
    connect(this, &TForm1::cue, sounds_, &Sounds::play);

    // The pages and the panel must be built first: nameComponents and connectHandlers dereference
    // the widgets they make.
    buildGoodsEntryPage();
    buildStocktakePage();
    buildLoginPanel();
    nameComponents();
    connectHandlers();

    // Chains neighbours pairwise, so 15 widgets take 14 setTabOrder calls.
    const QList<QWidget*> order = tabOrder();
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));

    // Runs last, once every widget it touches exists.
    FormCreate(this);
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildGoodsEntryPage() {
    QWidget* page = TabSheet1;
    Label2 = caption(page, QStringLiteral("商品条码(*):"), 62, 17, 92, 15);
    barcodeinputEdit = place(new TextField(30, page), 162, 11, 268, 26);
    barcodeinputEdit->setFoldsFullWidth(true);
    Label3 = caption(page, QStringLiteral("商品名称(*):"), 62, 55, 92, 15);
    nameEdit = place(new TextField(50, page), 162, 49, 268, 26);
    Label21 = caption(page, QStringLiteral("商品货号:"), 86, 94, 68, 15);
    goodsNoEdit = place(new TextField(30, page), 162, 87, 268, 26);
    Label37 = caption(page, QStringLiteral("规格:"), 116, 132, 38, 15);
    sizeEdit = place(new TextField(15, page), 162, 126, 268, 26);
    Label5 = caption(page, QStringLiteral("零售价:"), 101, 171, 53, 15);
    priceEdit = place(new CurrencyField(page), 162, 164, 268, 27);
    Label10 = caption(page, QStringLiteral("会员价:"), 101, 209, 53, 15);
    price2Edit = place(new CurrencyField(page), 162, 202, 268, 27);
    Label1 = quantityCaption(page, QStringLiteral("数量(*):"), 98, 248, 56);
    amountEdit = place(new TextField(8, page), 162, 241, 268, 26);
    saveBtn = place(new PushButton(QStringLiteral("录入保存"), page), 241, 281, 110, 36);
    saveBtn->setIcon(QIcon(pngResource(QStringLiteral(":/resources/save_glyph.png"))));
    saveBtn->setIconSize(QSize(16, 16));
}

void TForm1::buildStocktakePage() {
    QWidget* page = TabSheet2;
    Label4 = caption(page, QStringLiteral("商品条码(*):"), 64, 25, 92, 15);
    barcodeEdit2 = place(new TextField(30, page), 163, 19, 268, 26);
    barcodeEdit2->setFoldsFullWidth(true);
    Label6 = quantityCaption(page, QStringLiteral("盘点数量(*):"), 72, 80, 84);
    amountEdit2 = place(new TextField(8, page), 163, 73, 268, 26);
    pandianBtn = place(new PushButton(QStringLiteral("提交盘点数量"), page), 220, 129, 151, 36);
    pandianBtn->setIcon(QIcon(pngResource(QStringLiteral(":/resources/stocktake_glyph.png"))));
    pandianBtn->setIconSize(QSize(16, 16));
}

void TForm1::buildLoginPanel() {
    // The left of 447 is only a start; centreLoginPanel moves the panel to the middle and keeps
    // its top of 223.
    loginpanel = place(new CaptionPanel(QStringLiteral("登录(同手机APP登录密码)"), this), 447, 223,
                       297, 179);
    loginpanel->hide();
    sellerinputLbl = caption(loginpanel, QStringLiteral("店铺ID："), 14, 51, 61, 15);
    Label13 = caption(loginpanel, QStringLiteral("密码："), 29, 95, 45, 15);
    shopidEdit = place(new TextField(6, loginpanel), 80, 45, 158, 26);
    passEdit = place(new PasswordField(loginpanel), 80, 89, 158, 25);
    loginbtn = place(new FlatButton(QStringLiteral("登录"), loginpanel), 111, 131, 88, 27);
    loginbtn->setFont(buttonFont(13));
    loginbtn->setAttribute(Qt::WA_Hover);
}

// Object names as the components are known by, for tests and accessibility tools.
void TForm1::nameComponents() {
    // SslHttpCli1 is named here too, as it is an object as well.
    const auto names = std::initializer_list<std::pair<QObject*, const char*>>{
        {saveBtn, "saveBtn"},           {priceEdit, "priceEdit"},
        {price2Edit, "price2Edit"},     {barcodeinputEdit, "barcodeinputEdit"},
        {nameEdit, "nameEdit"},         {goodsNoEdit, "goodsNoEdit"},
        {sizeEdit, "sizeEdit"},         {amountEdit, "amountEdit"},
        {loginpanel, "loginpanel"},     {loginbtn, "loginbtn"},
        {shopidEdit, "shopidEdit"},     {passEdit, "passEdit"},
        {barcodeEdit2, "barcodeEdit2"}, {amountEdit2, "amountEdit2"},
        {pandianBtn, "pandianBtn"},     {SslHttpCli1, "SslHttpCli1"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));
}

void TForm1::connectHandlers() {
    // The nine text, money and login fields get the Enter rule, the two quantity fields the digit
    // filter, and all eleven fields the same Return handling for buttons.
    const auto keyPress = [this](QObject* sender, QChar& key) {
        barcodeinputEditKeyPress(sender, key);
    };
    const auto quantityKeyPress = [this](QObject* sender, QChar& key) {
        amountEditKeyPress(sender, key);
    };
    const auto dialogKey = [this](int key, Qt::KeyboardModifiers modifiers) {
        offerDialogKey(key, modifiers);
    };
    for (InputField* field : std::initializer_list<InputField*>{
             barcodeinputEdit, nameEdit, goodsNoEdit, sizeEdit, priceEdit, price2Edit, barcodeEdit2,
             shopidEdit, passEdit}) {
        field->setKeyHandler(keyPress);
        field->setDialogKeyHandler(dialogKey);
    }
    for (InputField* field : {amountEdit, amountEdit2}) {
        field->setKeyHandler(quantityKeyPress);
        field->setDialogKeyHandler(dialogKey);
    }

    // A scan belongs in a barcode field; everywhere else it is refused.
    auto* scanGuard = new ScanGuard(this);
    for (InputField* field : std::initializer_list<InputField*>{
             barcodeinputEdit, nameEdit, goodsNoEdit, sizeEdit, priceEdit, price2Edit, amountEdit,
             barcodeEdit2, amountEdit2, shopidEdit, passEdit})
        field->setScanGuard(scanGuard, field == barcodeinputEdit || field == barcodeEdit2);
    for (PushButton* button : {saveBtn, pandianBtn, loginbtn})
        button->setScanGuard(scanGuard);

    // No page change while a money field holds a text that does not convert.
    static_cast<PageControl*>(PageControl1)->setPageChangeGuard([this] {
        // The window's own focus child: right after the error box, before the window is
        // active again, the application may have no focus widget at all.
        auto* field = qobject_cast<CurrencyField*>(focusWidget());
        // Any focus widget other than a money field, or none at all, never stops a page change.
        return !field || field->mayBeLeft();
    });

    // A scan where none is taken: the status line says what to do.
    connect(scanGuard, &ScanGuard::scanRefused, this, [this] {
        StatusBar1->setPanelText(0, QStringLiteral("请先完成当前记录，再扫描下一个条码"));
        emit cue(Cue::ScanRefused);
    });

    // Every click and the barcode field's exit pass through connectGuarded.
    connectGuarded(Image1, &Banner::clicked, this, [this] { Image1Click(Image1); });
    connectGuarded(barcodeinputEdit, &InputField::exited, this,
                   [this] { barcodeinputEditExit(barcodeinputEdit); });
    connectGuarded(saveBtn, &QPushButton::clicked, this, [this] { saveBtnClick(saveBtn); });
    connectGuarded(pandianBtn, &QPushButton::clicked, this,
                   [this] { pandianBtnClick(pandianBtn); });
    connectGuarded(loginbtn, &QPushButton::clicked, this, [this] { loginbtnClick(loginbtn); });
}

QList<QWidget*> TForm1::tabOrder() const {
    // The tab bar comes first, then the goods page, the stocktake page and the login panel;
    // focusNextControl walks this same list.
    return {PageControl1->tabBar(),
            barcodeinputEdit,
            nameEdit,
            goodsNoEdit,
            sizeEdit,
            priceEdit,
            price2Edit,
            amountEdit,
            saveBtn,
            barcodeEdit2,
            amountEdit2,
            pandianBtn,
            shopidEdit,
            passEdit,
            loginbtn};
}

QString TForm1::serviceUrl(const char* path) const {
    return ShopService::endpointUrl(options_.serviceUrl, path);
}

// ---- window handlers ---------------------------------------------------------------------

void TForm1::FormCreate(QObject*) {
    // The TLS runtime files written here are removed again by FormClose when the window closes.
    centreLoginPanel();
    tlsRuntime_.writeAll();
    PageControl1->setCurrentIndex(0);
}

void TForm1::FormClose(QObject*, bool&) {
    tlsRuntime_.deleteWritten();
}

void TForm1::Image1Click(QObject*) {
    QDesktopServices::openUrl(QUrl(QStringLiteral(MAKER_URL))); // a failure reports nothing
}

void TForm1::centreLoginPanel() {
    // From the outer width, frame included, as the panel has always been placed.
    loginpanel->move((frameGeometry().width() - loginpanel->width()) / 2, loginpanel->y());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Everything after this runs only at the first show.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    centreLoginPanel(); // the outer width is known once the window is shown
    // The network and the sounds are set up off the start-up path: at the first key typed.
    qApp->installEventFilter(this);
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - frameGeometry().center() + pos());
    barcodeinputEdit->setFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The filter removes itself at the first key or input-method event, so the set-up runs once;
    // the event then goes on as usual through the base class.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
        qApp->removeEventFilter(this);
        // A scanner's 13 digits cover the set-up the first lookup would otherwise wait for.
        SslHttpCli1->prepare(options_.serviceUrl);
        sounds_->prepare();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close goes ahead unless FormClose sets the flag to false.
    bool action = true;
    FormClose(this, action);
    event->setAccepted(action);
}

QString TForm1::PostJson(const QString& url, const QString& body) {
    // The clerk sees that something is under way; the window stays fully usable.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const QString reply = channel_.PostJson(url, body);
    QGuiApplication::restoreOverrideCursor();
    // Only the URL's path is logged, without its query or the body, and an empty reply counts as
    // unanswered.
    qCInfo(lcPost).noquote() << QUrl(url).path() << (reply.isEmpty() ? "unanswered" : "answered");
    return reply;
}

// ---- keys ----------------------------------------------------------------------------------

void TForm1::barcodeinputEditKeyPress(QObject*, QChar& Key) {
    // Serves all nine fields that share this handler, not only the barcode field.
    applyEnterRule(Key);
}

void TForm1::amountEditKeyPress(QObject*, QChar& Key) {
    const char16_t code = Key.unicode();
    // Only Backspace (8), Enter (13), the point and the digits pass: 'a' becomes QChar(), so
    // nothing is typed, while '5' passes unchanged.
    const bool passes = code == 8 || code == 13 || code == u'.' || (code >= u'0' && code <= u'9');
    if (!passes) {
        Key = QChar();
        return;
    }
    applyEnterRule(Key);
}

void TForm1::applyEnterRule(QChar& key) {
    if (key.unicode() != 13)
        return;
    // Enter is swallowed, so no field ever receives it, and the focus moves on instead.
    key = QChar();
    focusNextControl();
}

void TForm1::offerDialogKey(int key, Qt::KeyboardModifiers modifiers) {
    const auto chords = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Return with Shift, Ctrl or Alt held, and every other key, leaves the buttons alone.
    if (key != Qt::Key_Return || (modifiers & chords))
        return;
    if (auto* button = qobject_cast<PushButton*>(QApplication::focusWidget()))
        button->click();
}

void TForm1::focusNextControl() {
    const QList<QWidget*> order = tabOrder();
    // A focus widget outside the list gives −1, so the walk starts at the tab bar: (−1 + 1 + 15) %
    // 15 = 0.
    const qsizetype current = order.indexOf(QApplication::focusWidget());
    for (qsizetype step = 1; step <= order.size(); ++step) {
        // The walk wraps around: from loginbtn at index 14, step 1 gives (14 + 1 + 15) % 15 = 0,
        // the tab bar; the current widget is tried last, at step 15.
        QWidget* candidate = order.at((current + step + order.size()) % order.size());
        // Widgets on the hidden page and in the hidden login panel are not visible, so they are
        // skipped.
        if (candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
