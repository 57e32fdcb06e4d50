#include "repeat_marks.h"

std::optional<QTime> RepeatMarks::note(const SubmitRecord& record, QTime judgedAt) {
    if (record.kind != SubmitKind::Stocktake)
        return std::nullopt;
    const auto earlier = lastCounted_.constFind(record.barcode);
    const std::optional<QTime> repeatOf =
        earlier == lastCounted_.constEnd() ? std::nullopt : std::optional(*earlier);
    // Only a count the shop accepted is one the clerk could double.
    if (record.outcome == ShopService::Outcome::Success)
        lastCounted_.insert(record.barcode, judgedAt);
    return repeatOf;
}
