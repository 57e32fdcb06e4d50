/*
 * Builds the data for a 30-day bar chart of a shop's stock-ins and counts. It asks the store for
 * one pair of totals per local day and scales every bar against the busiest day. It hands the
 * template ready coordinates in the drawing's own units, so the template only places them.
 */
#include "records_chart.h"

#include "local_time.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kDays = 30;
// The drawing's own units (its viewBox); the page scales it to its width.
constexpr int kSlot = 10, kBar = 4, kTop = 14, kBaseline = 94;

struct Day {
    std::string date;
    long long stockIns = 0, counts = 0;
};

std::string number(double value) {
    std::string text = std::to_string(value);
    // to_string always prints six decimals, so trailing zeros and then a bare point are trimmed:
    // 37.500000 becomes 37.5, and 80.000000 becomes 80.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Where a bar of that many rows begins (its top) and how tall it is, the tallest reaching
// the top of the drawing.
void setBar(PageData& data, const std::string& name, long long rows, long long most) {
    // most is at least 1, so the division is defined. The busiest day gets height 80 (94 - 14) and
    // y 14; a day with half as many rows gets height 40 and y 54.
    const double height = double(rows) * (kBaseline - kTop) / double(most);
    data.set(name + "Y", number(kBaseline - height));
    data.set(name + "Height", number(height));
}

} // namespace

PageData recordsChart(Store& store, const std::string& shopId, const std::string& today) {
    std::vector<Day> days;
    std::vector<std::string> bounds;
    // Counts back from 29 days ago to today, so days run oldest first; a date that cannot be
    // shifted falls back to today. A final bound then closes today's span, so 30 days give 31
    // bounds and one totals entry per span, read back by index.
    for (int back = kDays - 1; back >= 0; --back) {
        const std::string date = shiftedDate(today, -back).value_or(today);
        days.push_back({date});
        bounds.push_back(*utcStartOfLocalDay(date));
    }
    bounds.push_back(*utcStartOfLocalDay(today, true));
    // Yesterday and today are counted on every view; the days before them are settled.
    const std::string settled = *utcStartOfLocalDay(shiftedDate(today, -1).value_or(today));
    const std::vector<Store::JournalTotals> totals =
        store.journalTotalsPerSpan(shopId, bounds, settled);
    for (size_t i = 0; i < days.size(); ++i) {
        days[i].stockIns = totals[i].stockIns;
        days[i].counts = totals[i].counts;
    }
    // Starting at 1 keeps setBar from dividing by zero when the whole month is empty. The larger
    // of either kind on any day sets one scale for both kinds of bar.
    long long most = 1;
    for (const Day& day : days)
        most = std::max({most, day.stockIns, day.counts});
    PageData bars = PageData::type::list;
    for (size_t i = 0; i < days.size(); ++i) {
        PageData bar;
        bar.set("date", days[i].date);
        bar.set("stockIns", std::to_string(days[i].stockIns));
        bar.set("counts", std::to_string(days[i].counts));
        // Each day takes a 10-unit slot. The stock-in bar starts 1 unit in, and the count bar
        // follows its 4-unit width: day 2 has slotX 20, inX 21 and countX 25.
        bar.set("slotX", std::to_string(int(i) * kSlot));
        bar.set("inX", std::to_string(int(i) * kSlot + 1));
        bar.set("countX", std::to_string(int(i) * kSlot + 1 + kBar));
        setBar(bar, "in", days[i].stockIns, most);
        setBar(bar, "count", days[i].counts, most);
        bars.push_back(bar);
    }
    PageData chart;
    chart.set("days", bars);
    chart.set("most", std::to_string(most));
    // substr(5) drops the year and its dash from a YYYY-MM-DD date, leaving MM-DD for the axis
    // labels; the middle label is day index 15.
    chart.set("first", days.front().date.substr(5));
    chart.set("middle", days[kDays / 2].date.substr(5));
    chart.set("last", days.back().date.substr(5));
    chart.set("width", std::to_string(kDays * kSlot));
    chart.set("bar", std::to_string(kBar));
    chart.set("slot", std::to_string(kSlot));
    chart.set("top", std::to_string(kTop));
    chart.set("baseline", std::to_string(kBaseline));
    // Centre of the middle day's slot: 15 * 10 + 5 = 155.
    chart.set("middleX", std::to_string(kDays / 2 * kSlot + kSlot / 2));
    return chart;
}
