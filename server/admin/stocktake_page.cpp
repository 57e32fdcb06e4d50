// The stocktake view: per barcode, the latest count against what the count before it and
// the stock-ins since then say should be there.
#include "admin_site.h"
#include "local_time.h"
#include "pager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// An amount as the clerk typed it; nothing when it is no plain decimal number.
std::optional<double> amountOf(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string amountText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown == "-0" ? "0" : shown;
}

struct Line {
    Store::StocktakeLine counted;
    std::optional<double> stockIns, difference; // nothing when an amount is no number
};

Line lineOf(Store::StocktakeLine counted) {
    Line line{std::move(counted), 0.0, std::nullopt};
    for (const std::string& amount : line.counted.stockIns) {
        const auto value = amountOf(amount);
        line.stockIns =
            value && line.stockIns ? std::optional(*line.stockIns + *value) : std::nullopt;
    }
    const auto latest = amountOf(line.counted.latest);
    const auto previous =
        line.counted.previous ? amountOf(*line.counted.previous) : std::optional(0.0);
    if (latest && previous && line.stockIns)
        line.difference = *latest - (*previous + *line.stockIns);
    return line;
}

// The largest difference either way first; lines whose difference cannot be worked out last.
bool worseFirst(const Line& a, const Line& b) {
    if (a.difference.has_value() != b.difference.has_value())
        return a.difference.has_value();
    const double aSize = a.difference ? std::abs(*a.difference) : 0;
    const double bSize = b.difference ? std::abs(*b.difference) : 0;
    if (aSize != bSize)
        return aSize > bSize;
    return a.counted.barcode < b.counted.barcode;
}

PageData lineData(const Line& line) {
    PageData data;
    const Store::StocktakeLine& counted = line.counted;
    data.set("barcode", counted.barcode);
    data.set("name", counted.name);
    data.set("previous", counted.previous.value_or("—"));
    data.set("stockIns", line.stockIns ? amountText(*line.stockIns) : std::string("?"));
    data.set("latest", counted.latest);
    data.set("difference", line.difference
                               ? (*line.difference > 0 ? "+" : "") + amountText(*line.difference)
                               : std::string("无法计算"));
    data.set("short", line.difference && *line.difference < 0);
    data.set("countedAt", localTimeText(counted.latestAt).substr(0, 16));
    return data;
}

} // namespace

WebReply AdminSite::stocktakePage(const Visit& visit) {
    std::vector<Line> lines;
    for (Store::StocktakeLine& counted : store_->stocktakeLines(visit.session.shopId))
        lines.push_back(lineOf(std::move(counted)));
    const auto sort = visit.query.find("sort");
    const bool byDiff = sort == visit.query.end() || sort->second != "barcode";
    std::sort(
        lines.begin(), lines.end(), byDiff ? worseFirst : [](const Line& a, const Line& b) {
            return a.counted.barcode < b.counted.barcode;
        });

    const Pager pager(visit.query, static_cast<long long>(lines.size()), kPageRows);
    PageData shown = PageData::type::list;
    const auto first = lines.begin() + pager.offset(kPageRows);
    const auto last = first + std::min<long long>(kPageRows, lines.end() - first);
    for (auto line = first; line != last; ++line)
        shown.push_back(lineData(*line));

    PageData data = layoutData(visit, "盘点差异");
    data.set("onStocktake", true);
    data.set("byDiff", byDiff);
    data.set("hasLines", !lines.empty());
    data.set("lines", shown);
    data.set("paging", pager.data([&](long long page) {
        return std::string("/admin/stocktake?sort=") + (byDiff ? "diff" : "barcode") +
               "&page=" + std::to_string(page);
    }));
    return htmlReply(200, renderPage("stocktake.html", data));
}
