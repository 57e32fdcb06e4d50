#pragma once

#include "shop_service.h"

#include <QString>

// Which of the two submits a record comes from.
enum class SubmitKind { GoodsAdd, Stocktake };

// One judged submit, with the values as they went out.
struct SubmitRecord {
    SubmitKind kind;
    QString barcode; // trimmed, as sent
    QString name;    // goods adds only
    QString amount;  // as typed and sent
    ShopService::Outcome outcome;
};
