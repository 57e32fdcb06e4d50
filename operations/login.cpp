// Shop login: the login gate in front of both submits, and the login button.
#include "main.h"

#include "controls/caption_panel.h"
#include "controls/status_bar.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "shop_service.h"
#include "status_texts.h"

#include <QTabWidget>

bool TForm1::loginGateOpens() {
    if (!CurrentShopId.isEmpty())
        return false;
    if (!loginPanelShownOnce_) {
        // Centred again now that the window's frame is known; later it stays where it was left.
        centreLoginPanel();
        loginPanelShownOnce_ = true;
    }
    loginpanel->show();
    loginpanel->raise();
    shopidEdit->setFocus();
    return true;
}

void TForm1::loginbtnClick(QObject*) {
    const QString request = ShopService::loginRequest(shopidEdit->text(), passEdit->text());
    const QString reply = PostJson(serviceUrl(ShopService::kLoginPath), request);
    const ShopService::Outcome outcome = ShopService::judge(reply);
    if (outcome != ShopService::Outcome::Success) {
        StatusBar1->setPanelText(0,
                                 StatusTexts::forOutcome(outcome, {}, StatusTexts::loginFailed()));
        emit cue(Cue::Failed);
        return;
    }
    loginpanel->hidePanel();
    CurrentShopId = shopidEdit->text(); // read again: the clerk may have typed during the wait
    StatusBar1->setPanelText(0, StatusTexts::loginSucceeded());
    emit cue(Cue::Accepted);
    // The submit that waited is the one of the page showing now; the records page has none.
    if (PageControl1->currentWidget() == TabSheet1)
        saveBtnClick(this);
    else if (PageControl1->currentWidget() == TabSheet2)
        pandianBtnClick(this);
}
