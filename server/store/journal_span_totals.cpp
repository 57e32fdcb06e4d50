// The journal's totals per span of time, and the kept totals of settled spans
// (journal_span_totals), in SQL that SQLite and PostgreSQL read alike.
#include "record_rows.h"
#include "store.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

using Span = std::pair<std::string, std::string>; // since, until

// The spans as a small table of their own (span number, since, until), the values from $2 on,
// each joined with its range of the (shop, time) index.
std::string countSpansSql(size_t spans) {
    std::string table;
    for (size_t span = 0; span < spans; ++span) {
        table += span ? " UNION ALL SELECT " : "SELECT ";
        table += std::to_string(span) + " AS span, $" + std::to_string(2 * span + 2) +
                 " AS since, $" + std::to_string(2 * span + 3) + " AS until";
    }
    return "SELECT d.span, " + std::string(kJournalTotalsColumnsSql) + "FROM (" + table +
           ") d JOIN journal j ON j.shop_id = $1 AND j.received_at >= d.since "
           "AND j.received_at < d.until " +
           kRecordVoidJoinSql + "GROUP BY 1, 2, 3";
}

} // namespace

std::vector<Store::JournalTotals>
Store::journalTotalsPerSpan(const std::string& shopId, const std::vector<std::string>& bounds,
                            const std::string& settledBefore) {
    if (bounds.size() < 2)
        return {};
    const size_t spans = bounds.size() - 1;
    const auto ignore = [](const Row&) {};

    std::map<Span, JournalTotals> kept;
    eachRow(
        "SELECT since, until, stock_ins, counts, voids FROM journal_span_totals "
        "WHERE shop_id = $1 AND since >= $2 AND until <= $3",
        {shopId, bounds.front(), bounds.back()}, [&](const Row& row) {
            kept[{row[0], row[1]}] = {std::stoll(row[2]), std::stoll(row[3]), std::stoll(row[4])};
        });
    // Void marks are few: each is read with its row, never the rows with their marks.
    std::vector<long long> voids(spans);
    eachRow("SELECT j.received_at FROM voids v CROSS JOIN journal j WHERE j.record = v.record "
            "AND j.shop_id = $1 AND j.received_at >= $2 AND j.received_at < $3",
            {shopId, bounds.front(), bounds.back()}, [&](const Row& row) {
                const auto after = std::upper_bound(bounds.begin(), bounds.end(), row[0]);
                ++voids[size_t(after - bounds.begin()) - 1];
            });

    std::vector<JournalTotals> totals(spans);
    std::vector<size_t> counted; // the spans to count
    std::vector<std::string> values{shopId};
    for (size_t span = 0; span < spans; ++span) {
        const auto found = kept.find({bounds[span], bounds[span + 1]});
        if (found != kept.end() && found->second.voids == voids[span]) {
            totals[span] = found->second;
            continue;
        }
        counted.push_back(span);
        values.push_back(bounds[span]);
        values.push_back(bounds[span + 1]);
    }
    if (counted.empty())
        return totals;
    eachRow(countSpansSql(counted.size()).c_str(), values, [&](const Row& row) {
        addJournalRows(totals[counted.at(std::stoul(row[0]))], row[1], row[2], row[3]);
    });
    for (const size_t span : counted) {
        if (bounds[span + 1] > settledBefore)
            continue;
        const JournalTotals& counts = totals[span];
        eachRow("INSERT INTO journal_span_totals (shop_id, since, until, stock_ins, counts, "
                "voids) VALUES ($1, $2, $3, CAST($4 AS BIGINT), CAST($5 AS BIGINT), "
                "CAST($6 AS BIGINT)) ON CONFLICT (shop_id, since, until) DO UPDATE SET "
                "stock_ins = excluded.stock_ins, counts = excluded.counts, voids = excluded.voids",
                {shopId, bounds[span], bounds[span + 1], std::to_string(counts.stockIns),
                 std::to_string(counts.counts), std::to_string(counts.voids)},
                ignore);
    }
    return totals;
}

void Store::forgetSpanTotals(const std::string& shopId, const std::string& receivedAt) {
    eachRow("DELETE FROM journal_span_totals WHERE shop_id = $1 AND since <= $2 AND until > $2",
            {shopId, receivedAt}, [](const Row&) {});
}
