#pragma once

#include "command_line.h"
#include "cue.h"
#include "http_client.h"
#include "records/submit_record.h"
#include "request_channel.h"
#include "tls_runtime.h"

#include <QWidget>

class QLabel;
class QTabWidget;
class Sounds;
class Banner;
class CaptionPanel;
class CurrencyField;
class PasswordField;
class PushButton;
class StatusBar;
class TextField;

// The main window: goods entry and stocktake pages, the login panel and the status line.
// Its event handlers carry the names the clerk's operations are known by; the operation
// handlers themselves are defined under operations/.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const AppOptions& options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components
    StatusBar* StatusBar1;
    Banner* Image1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    PushButton* saveBtn;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label21;
    QLabel* Label5;
    CurrencyField* priceEdit;
    QLabel* Label10;
    CurrencyField* price2Edit;
    TextField* barcodeinputEdit;
    TextField* nameEdit;
    TextField* goodsNoEdit;
    TextField* sizeEdit;
    TextField* amountEdit;
    QLabel* Label1;
    QLabel* Label37;
    HttpClient* SslHttpCli1;
    TlsSettings SslContext1;
    CaptionPanel* loginpanel;
    QLabel* sellerinputLbl;
    QLabel* Label13;
    PushButton* loginbtn;
    TextField* shopidEdit;
    PasswordField* passEdit;
    QLabel* Label4;
    TextField* barcodeEdit2;
    QLabel* Label6;
    TextField* amountEdit2;
    PushButton* pandianBtn;

    // Event handlers
    void Image1Click(QObject* Sender);
    void barcodeinputEditKeyPress(QObject* Sender, QChar& Key);
    void barcodeinputEditExit(QObject* Sender);
    void saveBtnClick(QObject* Sender);
    void amountEditKeyPress(QObject* Sender, QChar& Key);
    void FormCreate(QObject* Sender);
    void loginbtnClick(QObject* Sender);
    void pandianBtnClick(QObject* Sender);
    void FormClose(QObject* Sender, bool& Action);

    // Posts JSON text to a service URL and returns the reply text, empty on any failure.
    QString PostJson(const QString& url, const QString& body);

    // The logged-in shop; empty until a login succeeds, then kept until the program ends.
    QString CurrentShopId;

    // The whole window's tab order, which the Enter rule walks as well.
    QList<QWidget*> tabOrder() const;
    QString serviceUrl(const char* path) const;

    Sounds* sounds() const { return sounds_; }

signals:
    // An outcome the clerk should hear.
    void cue(Cue which);
    // A goods add or stocktake submit has been judged: the values it sent and the outcome.
    void submitJudged(const SubmitRecord& record);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildGoodsEntryPage();
    void buildStocktakePage();
    void buildLoginPanel();
    void nameComponents();
    void connectHandlers();
    void applyEnterRule(QChar& key);
    void offerDialogKey(int key, Qt::KeyboardModifiers modifiers);
    void focusNextControl();
    void centreLoginPanel();
    // The login gate in front of both submits: true when it opened the login panel.
    bool loginGateOpens();

    bool loginPanelShownOnce_ = false;
    bool shownOnce_ = false;
    AppOptions options_;
    RequestChannel channel_;
    TlsRuntimeFiles tlsRuntime_;
    Sounds* sounds_ = nullptr;
};

// The program's one main window.
extern TForm1* Form1;
