// The records of a day, a void, and the day's CSV.
#include "admin_site.h"
#include "local_time.h"
#include "pager.h"
#include "records_chart.h"
#include "records_export.h"

#include <sstream>

namespace {

// The reason must pass typedText with this limit unchanged; the error message states the same 200.
constexpr size_t kMaxReason = 200;

std::string kindText(Store::RecordKind kind) {
    return kind == Store::RecordKind::StockIn ? "入库" : "盘点";
}

// The asked day (?day=YYYY-MM-DD), today when none was asked; nothing for a day that does
// not exist.
std::optional<std::string> askedDay(const FormFields& query) {
    const auto asked = query.find("day");
    const std::string day =
        asked == query.end() || asked->second.empty() ? localDateToday() : asked->second;
    // utcStartOfLocalDay gives nothing for text that is no real date, so such a ?day= yields
    // nullopt.
    if (!utcStartOfLocalDay(day))
        return std::nullopt;
    return day;
}

// Leaves out q when there is no filter and page on page 1, so the link to the first page is the
// plain day link.
std::string recordsLink(const std::string& day, const std::string& filter, long long page = 1) {
    std::string link = "/admin/records?day=" + day;
    if (!filter.empty())
        link += "&q=" + urlEncode(filter);
    if (page > 1)
        link += "&page=" + std::to_string(page);
    return link;
}

PageData rowData(const Store::JournalRow& row) {
    const Store::Record& record = row.record;
    PageData data;
    data.set("number", std::to_string(record.number));
    // Characters 11 to 18 of the local time text are the clock time; the day comes from characters
    // 0 to 9 elsewhere in this file.
    data.set("time", localTimeText(record.receivedAt).substr(11, 8));
    data.set("kind", kindText(row.kind));
    data.set("barcode", record.goods.barcode);
    data.set("name", record.goods.name);
    data.set("guige", record.goods.guige);
    data.set("amount", record.goods.amount);
    data.set("price", record.goods.price);
    // void is a boolean for a template section; reason is set even when it is empty.
    data.set("void", !record.voidedAt.empty());
    data.set("reason", record.voidReason);
    return data;
}

} // namespace

WebReply AdminSite::recordsPage(const Visit& visit) {
    const auto asked = askedDay(visit.query);
    // A day that does not exist falls back to today, but asked stays empty so the notice below can
    // say so.
    const std::string day = asked.value_or(localDateToday());
    // The filter is limited by typedText once and reused in the query and in every link, so paging
    // keeps it.
    const std::string filter = typedText(fieldOf(visit.query, "q"), 100);
    const Store::JournalPage query{visit.session.shopId,
                                   *utcStartOfLocalDay(day),
                                   *utcStartOfLocalDay(day, true),
                                   filter,
                                   0,
                                   kPageRows};
    // The query starts at offset 0. journalView is handed a function from the total row count to
    // an offset, so the asked page can be clamped to the pages that exist. The same Pager is built
    // again from the returned totals for the links.
    const Store::JournalView view = visit.store.journalView(query, [&](long long rows) {
        return Pager(visit.query, rows, kPageRows).offset(kPageRows);
    });
    const Store::JournalTotals& totals = view.totals;
    const Pager pager(visit.query, totals.rows(), kPageRows);
    PageData rows = PageData::type::list;
    for (const Store::JournalRow& row : view.rows)
        rows.push_back(rowData(row));

    PageData data = layoutData(visit, "记录");
    data.set("onRecords", true);
    const auto voided = visit.query.find("voided");
    // Only an all-digit ?voided= value, as voidRecord's redirect writes it, is echoed into the
    // notice; anything else shows no success message.
    const bool justVoided = voided != visit.query.end() && !voided->second.empty() &&
                            voided->second.find_first_not_of("0123456789") == std::string::npos;
    showMessages(data, justVoided ? "已作废记录 " + voided->second : std::string(),
                 asked ? std::string() : "没有这一天，已显示今天的记录。");
    data.set("day", day);
    data.set("previousDay", shiftedDate(day, -1).value_or(day));
    data.set("nextDay", shiftedDate(day, 1).value_or(day));
    data.set("filter", filter);
    data.set("filterQuery", filter.empty() ? std::string() : "&q=" + urlEncode(filter));
    data.set("stockIns", std::to_string(totals.stockIns));
    data.set("counts", std::to_string(totals.counts));
    data.set("voids", std::to_string(totals.voids));
    data.set("hasRows", !rows.is_empty_list());
    data.set("rows", rows);
    // The chart always covers the 30 days up to today, whichever day the list shows.
    data.set("chart", recordsChart(visit.store, visit.session.shopId, localDateToday()));
    data.set("paging", pager.data([&](long long page) { return recordsLink(day, filter, page); }));
    return htmlReply(200, renderPage("records.html", data));
}

WebReply AdminSite::voidPage(const Visit& visit, long long number, const std::string& reason,
                             const std::string& error) {
    // Looked up by the session's shop together with the number.
    const auto row = visit.store.findRecord(visit.session.shopId, number);
    if (!row)
        return messagePage(404, "记录不存在", "没有这条记录。");
    const Store::Record& record = row->record;
    const std::string received = localTimeText(record.receivedAt);
    // A voided record is not offered for voiding again: the reply is 409, with when it was voided
    // and why.
    if (!record.voidedAt.empty())
        return messagePage(409, "记录已作废",
                           "这条记录已于 " + localTimeText(record.voidedAt) + " 作废：" +
                               record.voidReason);
    PageData data = layoutData(visit, "作废记录 " + std::to_string(number));
    data.set("onRecords", true);
    showMessages(data, {}, error);
    data.set("number", std::to_string(number));
    data.set("received", received);
    // The date part of the received time, for the link back to that day's records.
    data.set("day", received.substr(0, 10));
    data.set("kind", kindText(row->kind));
    data.set("barcode", record.goods.barcode);
    data.set("name", record.goods.name);
    data.set("amount", record.goods.amount);
    data.set("reason", reason);
    // 422 when the form comes back with an error, 200 on a first view.
    return htmlReply(error.empty() ? 200 : 422, renderPage("void.html", data));
}

WebReply AdminSite::voidRecord(const Visit& visit, long long number) {
    std::string reason = fieldOf(visit.form, "reason");
    // Trims spaces, tabs and line breaks at both ends. On an all-whitespace reason,
    // find_first_not_of gives npos and erase(0, npos) empties it.
    reason.erase(0, reason.find_first_not_of(" \t\r\n"));
    reason.erase(reason.find_last_not_of(" \t\r\n") + 1);
    // A reason that typedText with the 200 limit would alter is refused rather than cut; the form
    // comes back filled with the altered text.
    if (reason.empty() || typedText(reason, kMaxReason) != reason)
        return voidPage(visit, number, typedText(reason, kMaxReason),
                        "请填写作废原因（最多 200 字）。");
    // Read before voiding, for the received time that picks the redirect's day.
    const auto row = visit.store.findRecord(visit.session.shopId, number);
    if (!row)
        return messagePage(404, "记录不存在", "没有这条记录。");
    switch (visit.store.voidRecord(visit.session.shopId, number, reason)) {
    case Store::VoidOutcome::NoSuchRecord:
        return messagePage(404, "记录不存在", "没有这条记录。");
    // AlreadyVoid redirects the same as Voided, so a second submit lands on the same records day.
    case Store::VoidOutcome::AlreadyVoid:
    case Store::VoidOutcome::Voided:
        break;
    }
    // Redirects to the day the record was received, not to today, with voided=N for the notice.
    const std::string day = localTimeText(row->record.receivedAt).substr(0, 10);
    return redirect(recordsLink(day, {}) + "&voided=" + std::to_string(number));
}

// The records of the days from ?from= to ?to= (both included, local dates), as export writes
// them for --since and --until, with Chinese column names.
WebReply AdminSite::exportCsv(const Visit& visit) {
    const std::string kind = fieldOf(visit.query, "kind");
    const std::string from = fieldOf(visit.query, "from"), to = fieldOf(visit.query, "to");
    // The end bound of the to date is used, so from equal to to covers that one whole day.
    const auto since = utcStartOfLocalDay(from), until = utcStartOfLocalDay(to, true);
    if ((kind != "goods" && kind != "count") || !since || !until)
        return messagePage(400, "无法导出", "请在记录页面选好开始和结束日期后下载。");
    // A from date after the to date gives a start at or past the end and is refused.
    if (*since >= *until)
        return messagePage(400, "无法导出", "开始日期不能晚于结束日期。");
    const bool stockIn = kind == "goods";
    const Store::RecordQuery query{visit.session.shopId,
                                   stockIn ? Store::RecordKind::StockIn : Store::RecordKind::Count,
                                   *since, *until, false};
    std::ostringstream csv;
    exportRecords(visit.store, query, HeaderNames::Chinese, true, csv);
    // The file name carries one date when from equals to, otherwise from_to.
    const std::string days = from == to ? from : from + "_" + to;
    return csvDownload(csv.str(),
                       std::string(stockIn ? "stock-in-" : "stocktake-") + days + ".csv");
}
