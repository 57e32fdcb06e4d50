// Goods entry: the barcode lookup when the barcode field is left, and the goods add.
#include "main.h"

#include "controls/status_bar.h"
#include "fields/currency_field.h"
#include "fields/text_field.h"
#include "shop_service.h"
#include "status_texts.h"

namespace {
constexpr qsizetype kLookupBarcodeLength = 13;
}

// Runs when focus leaves the barcode field. It posts one search request for the trimmed barcode
// and copies into the form whichever of name, size and price the reply carries.
void TForm1::barcodeinputEditExit(QObject*) {
    const QString barcode = ShopService::trimBarcode(barcodeinputEdit->text());
    // Only a trimmed barcode of exactly 13 characters is looked up. A shorter or longer one sends
    // no request and changes nothing.
    if (barcode.size() != kLookupBarcodeLength)
        return;
    const QString reply =
        PostJson(serviceUrl(ShopService::kSearchPath), ShopService::searchRequest(barcode));
    const auto found = ShopService::searchResult(reply);
    // On a miss the miss cue sounds and the barcode field's frame lights. The other fields keep
    // what was typed.
    if (!found) {
        emit cue(Cue::LookupMiss);
        barcodeinputEdit->lightFrame();
        return;
    }
    emit cue(Cue::LookupHit);
    // Each field is filled only when the reply has that value, so an absent one leaves the typed
    // text in place.
    if (found->name)
        nameEdit->setText(*found->name);
    if (found->guige)
        sizeEdit->setText(*found->guige);
    if (found->price)
        priceEdit->setFromText(*found->price); // a price that is no number stops here
    // Focus moves on to the name only when at least one field was filled.
    if (found->name || found->guige || found->price)
        nameEdit->setFocus();
}

// An empty barcode does nothing. When no shop is logged in, loginGateOpens shows the login panel
// and returns true. A successful login then calls this click again if the goods page is showing.
void TForm1::saveBtnClick(QObject*) {
    if (barcodeinputEdit->text().isEmpty())
        return;
    if (loginGateOpens())
        return;
    // The record is read from the fields at click time, and both prices go through priceText
    // before sending.
    const ShopService::GoodsRecord record{
        ShopService::trimBarcode(barcodeinputEdit->text()),
        nameEdit->text(),
        goodsNoEdit->text(),
        ShopService::priceText(priceEdit->Value()),
        ShopService::priceText(price2Edit->Value()),
        amountEdit->text(),
        sizeEdit->text(),
    };
    const QString reply = PostJson(serviceUrl(ShopService::kGoodsAddPath),
                                   ShopService::goodsAddRequest(CurrentShopId, record));
    const ShopService::Outcome outcome = ShopService::judge(reply);
    // Emitted for every outcome, failures included.
    emit submitJudged({SubmitKind::GoodsAdd, record.barcode, record.name, record.amount, outcome});
    StatusBar1->setPanelText(0, StatusTexts::forOutcome(outcome, StatusTexts::goodsSubmitted(),
                                                        StatusTexts::goodsRefused()));
    emit cue(outcome == ShopService::Outcome::Success ? Cue::Accepted : Cue::Failed);
    if (outcome != ShopService::Outcome::Success)
        return; // everything typed stays for another try
    // Only after a success are all fields emptied and focus returned to the barcode field for the
    // next item.
    barcodeinputEdit->clear();
    nameEdit->clear();
    goodsNoEdit->clear();
    priceEdit->Clear();
    price2Edit->Clear();
    amountEdit->clear();
    sizeEdit->clear();
    barcodeinputEdit->setFocus();
}
