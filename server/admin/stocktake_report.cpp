/*
 * Turns the store's per-barcode stocktake lines into rows of display text. Each line's stock-in
 * amounts are summed, and the latest count is compared with the previous count plus those
 * stock-ins. The lines are then sorted in the asked order and formatted. Any amount that is not a
 * plain decimal leaves the difference unknown rather than guessed.
 */
#include "stocktake_report.h"

#include "local_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// An amount as the clerk typed it; nothing when it is no plain decimal number.
std::optional<double> amountOf(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and must consume the whole text: "12x" and "" fail, and a
    // parsed infinity or NaN is refused too.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string amountText(double value) {
    char text[32];
    // Three decimals, then trailing zeros and a bare point are removed: 2.500 gives 2.5 and 3.000
    // gives 3. -0.0004 prints as -0.000 and ends as "0".
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown == "-0" ? "0" : shown;
}

// What a count says: a difference; a first count, which has no earlier count to be compared
// with (comparing it with zero would show every delivery since as a loss); or nothing, when
// an amount is no number.
enum class Finding { Difference, FirstCount, Unknown };

// Pairs the store's line with its parsed sum and difference; the order of Finding's values is the
// order worseFirst sorts findings in.
struct Line {
    Store::StocktakeLine counted;
    std::optional<double> stockIns, difference; // nothing when an amount is no number
    Finding finding = Finding::Unknown;
};

Line lineOf(Store::StocktakeLine counted) {
    // stockIns starts at 0, so a barcode without stock-ins sums to 0. One amount that is no number
    // makes the whole sum unknown, and it stays unknown.
    Line line{std::move(counted), 0.0, std::nullopt};
    for (const std::string& amount : line.counted.stockIns) {
        const auto value = amountOf(amount);
        line.stockIns =
            value && line.stockIns ? std::optional(*line.stockIns + *value) : std::nullopt;
    }
    // Without a previous count only the finding is set; difference stays nothing even when the
    // amounts parse.
    if (!line.counted.previous) {
        line.finding = Finding::FirstCount;
        return line;
    }
    const auto latest = amountOf(line.counted.latest);
    const auto previous = amountOf(*line.counted.previous);
    // Previous 10, stock-ins 5 and 3 and latest 15 give 15 - (10 + 8) = -3, three short.
    if (latest && previous && line.stockIns) {
        line.difference = *latest - (*previous + *line.stockIns);
        line.finding = Finding::Difference;
    }
    return line;
}

bool worseFirst(const Line& a, const Line& b) {
    // Findings sort in declared order: Difference, then FirstCount, then Unknown.
    if (a.finding != b.finding)
        return a.finding < b.finding;
    // Within Difference the larger absolute difference comes first, so +4 sorts before -2. Ties,
    // and the other findings whose size counts as 0, fall back to barcode order.
    const double aSize = a.difference ? std::abs(*a.difference) : 0;
    const double bSize = b.difference ? std::abs(*b.difference) : 0;
    if (aSize != bSize)
        return aSize > bSize;
    return a.counted.barcode < b.counted.barcode;
}

StocktakeRow rowOf(const Line& line) {
    const Store::StocktakeLine& counted = line.counted;
    // Display defaults are a dash without a previous count, "?" for an unknown stock-in sum, and
    // 无法计算 unless a case below replaces it. substr(0, 16) keeps the date, hours and minutes of the
    // local time text.
    StocktakeRow row{counted.barcode,
                     counted.name,
                     counted.previous.value_or("—"),
                     line.stockIns ? amountText(*line.stockIns) : "?",
                     counted.latest,
                     "无法计算",
                     localTimeText(counted.latestAt).substr(0, 16)};
    if (line.finding == Finding::FirstCount)
        row.difference = "首次盘点";
    if (line.difference) {
        // Positive differences get an explicit plus; negative ones carry amountText's minus and
        // set missing.
        row.difference = (*line.difference > 0 ? "+" : "") + amountText(*line.difference);
        row.missing = *line.difference < 0;
    }
    return row;
}

} // namespace

std::vector<StocktakeRow> stocktakeReport(Store& store, const std::string& shopId,
                                          StocktakeOrder order) {
    std::vector<Line> lines;
    for (Store::StocktakeLine& counted : store.stocktakeLines(shopId))
        lines.push_back(lineOf(std::move(counted)));
    // The capture-less lambda converts to the same function-pointer type as worseFirst, which lets
    // the conditional choose either comparator.
    std::sort(
        lines.begin(), lines.end(),
        order == StocktakeOrder::WorstFirst ? worseFirst : [](const Line& a, const Line& b) {
            return a.counted.barcode < b.counted.barcode;
        });
    std::vector<StocktakeRow> rows;
    rows.reserve(lines.size());
    for (const Line& line : lines)
        rows.push_back(rowOf(line));
    return rows;
}
