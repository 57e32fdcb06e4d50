#pragma once

#include "submit_record.h"

#include <QHash>
#include <QTime>

#include <optional>

// Remembers the stocktake barcodes counted successfully in this run, so that a barcode
// counted again (a scanner burst, an item picked up twice) stands out in the list.
class RepeatMarks {
public:
    // The time of the latest earlier successful count of the record's barcode, if the record
    // is a stocktake; a successful count is remembered for the records after it.
    std::optional<QTime> note(const SubmitRecord& record, QTime judgedAt);

private:
    QHash<QString, QTime> lastCounted_;
};
