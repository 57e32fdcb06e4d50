// Stocktake: one counted quantity for one barcode.
#include "main.h"

#include "controls/status_bar.h"
#include "fields/text_field.h"
#include "shop_service.h"
#include "status_texts.h"

// Follows the same order as the goods add. An empty barcode does nothing, and the login gate may
// open and rerun this click after login. Then one request is sent with the current shop's id.
void TForm1::pandianBtnClick(QObject*) {
    if (barcodeEdit2->text().isEmpty())
        return;
    if (loginGateOpens())
        return;
    const QString barcode = ShopService::trimBarcode(barcodeEdit2->text());
    const QString amount = amountEdit2->text(); // read before the wait, as sent
    const QString request = ShopService::stocktakeRequest(CurrentShopId, barcode, amount);
    const QString reply = PostJson(serviceUrl(ShopService::kStocktakePath), request);
    const ShopService::Outcome outcome = ShopService::judge(reply);
    // A stocktake record carries no name. It is emitted whatever the outcome.
    emit submitJudged({SubmitKind::Stocktake, barcode, {}, amount, outcome});
    StatusBar1->setPanelText(0, StatusTexts::forOutcome(outcome, StatusTexts::countSubmitted(),
                                                        StatusTexts::countRefused()));
    emit cue(outcome == ShopService::Outcome::Success ? Cue::Accepted : Cue::Failed);
    if (outcome != ShopService::Outcome::Success)
        return;
    // Only on success are both fields cleared and the barcode field focused again. After a failure
    // the typed values stay for another try.
    barcodeEdit2->clear();
    amountEdit2->clear();
    barcodeEdit2->setFocus();
}
