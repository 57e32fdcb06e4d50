// The store's queries for the owner's pages, written once in SQL that SQLite and PostgreSQL
// read alike. Numbers travel as text and are cast where the SQL needs a number.
#include "record_rows.h"
#include "store.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A LIKE pattern that finds the text anywhere, in lower case as both back ends' lower() makes
// it for ASCII; % _ and \ in the text stand for themselves. Empty for an empty text.
std::string containsPattern(const std::string& text) {
    if (text.empty())
        return {};
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return pattern + "%";
}

// A trigram index finds a text of three characters or more.
bool hasTrigram(const std::string& text) {
    size_t characters = 0;
    for (const unsigned char byte : text)
        characters += (byte & 0xC0) != 0x80;
    return characters >= 3;
}

const std::string kJournalColumns =
    std::string("SELECT j.record, j.kind, j.received_at, j.barcode, ") + kRecordNameSql +
    ", j.goods_no, j.price, j.price2, j.amount, j.guige, "
    "COALESCE(v.voided_at, ''), COALESCE(v.reason, '') ";

const std::string kJournalFrom = std::string("FROM journal j ") + kRecordJoinsSql;

// The rows of a page's day (j), and with a filter only those whose barcode or name holds
// it; its values go to $1, $2, … and further values follow them.
struct Selection {
    std::string where;
    std::vector<std::string> values;
    std::string next() const { return "$" + std::to_string(values.size() + 1); }
};

Selection selectionOf(const Store::JournalPage& page) {
    Selection selection{"WHERE j.shop_id = $1 AND j.received_at >= $2 AND j.received_at < $3 ",
                        {page.shopId, page.since, page.until}};
    if (!page.filter.empty()) {
        selection.where += std::string("AND (lower(j.barcode) LIKE $4 ESCAPE '\\' OR lower(") +
                           kRecordNameSql + ") LIKE $4 ESCAPE '\\') ";
        selection.values.push_back(containsPattern(page.filter));
    }
    return selection;
}

const char* const kNewestFirst = "ORDER BY j.received_at DESC, j.record DESC ";

Store::JournalRow journalRow(const std::vector<std::string>& row) {
    Store::JournalRow found;
    found.kind = row[1] == "goods" ? Store::RecordKind::StockIn : Store::RecordKind::Count;
    Store::Record& record = found.record;
    record.number = std::stoll(row[0]);
    record.receivedAt = row[2];
    record.goods = {row[3], row[4], row[5], row[6], row[7], row[8], row[9]};
    record.voidedAt = row[10];
    record.voidReason = row[11];
    return found;
}

// Per barcode the shop ($1) counted, its facts row, and one row per live stock-in between
// the two counts, or one with no stock-in, from the stock-ins kept beside the facts. The
// shop's goods are joined (one row per barcode, by the key both tables share); the catalogue
// is looked up only for a barcode whose goods have no name, so it is never read whole.
const char* const kStocktakeSql =
    "SELECT f.barcode, COALESCE(NULLIF(g.name, ''), "
    "(SELECT c.name FROM catalog c WHERE c.barcode = f.barcode), ''), "
    "f.latest_amount, f.latest_at, CASE WHEN f.previous IS NULL THEN 0 ELSE 1 END, "
    "COALESCE(f.previous_amount, ''), CASE WHEN i.record IS NULL THEN 0 ELSE 1 END, "
    "COALESCE(i.amount, '') FROM stocktake_facts f "
    "LEFT JOIN shop_goods g ON g.shop_id = f.shop_id AND g.barcode = f.barcode "
    "LEFT JOIN stocktake_stock_ins i ON i.shop_id = f.shop_id AND i.barcode = f.barcode "
    "AND i.record > COALESCE(f.previous, 0) AND i.record < f.latest WHERE f.shop_id = $1";

constexpr long long kSessionUseGranularityMs = 60'000;

} // namespace

void Store::addShop(const std::string& shopId, const std::string& passwordHash) {
    inBatch([&] {
        putShop(shopId, passwordHash);
        eachRow("DELETE FROM admin_sessions WHERE shop_id = $1", {shopId}, [](const Row&) {});
    });
}

void Store::addSession(const std::string& tokenHash, const Session& session, long long nowMs,
                       long long idleSinceMs, long long startedSinceMs) {
    const auto ignore = [](const Row&) {};
    eachRow("DELETE FROM admin_sessions WHERE last_used_ms <= CAST($1 AS BIGINT) "
            "OR started_ms <= CAST($2 AS BIGINT)",
            {std::to_string(idleSinceMs), std::to_string(startedSinceMs)}, ignore);
    eachRow("INSERT INTO admin_sessions (token_hash, shop_id, csrf_token, last_used_ms, "
            "started_ms) VALUES ($1, $2, $3, CAST($4 AS BIGINT), CAST($4 AS BIGINT))",
            {tokenHash, session.shopId, session.csrfToken, std::to_string(nowMs)}, ignore);
}

std::optional<Store::Session> Store::useSession(const std::string& tokenHash, long long nowMs,
                                                long long idleSinceMs, long long startedSinceMs) {
    std::optional<Session> found;
    long long lastUsedMs = 0;
    eachRow("SELECT shop_id, csrf_token, last_used_ms FROM admin_sessions "
            "WHERE token_hash = $1 AND last_used_ms > CAST($2 AS BIGINT) "
            "AND started_ms > CAST($3 AS BIGINT)",
            {tokenHash, std::to_string(idleSinceMs), std::to_string(startedSinceMs)},
            [&](const Row& row) {
                found = Session{row[0], row[1]};
                lastUsedMs = std::stoll(row[2]);
            });
    // A use is written down at most once a minute: a page view need not be a write, and the
    // idle limit is hours.
    if (found && nowMs - lastUsedMs >= kSessionUseGranularityMs)
        eachRow("UPDATE admin_sessions SET last_used_ms = CAST($2 AS BIGINT) WHERE token_hash = $1",
                {tokenHash, std::to_string(nowMs)}, [](const Row&) {});
    return found;
}

void Store::endSession(const std::string& tokenHash) {
    eachRow("DELETE FROM admin_sessions WHERE token_hash = $1", {tokenHash}, [](const Row&) {});
}

Store::JournalTotals Store::journalTotals(const JournalPage& page) {
    JournalTotals totals;
    const Selection selection = selectionOf(page);
    const std::string sql = std::string("SELECT ") + kJournalTotalsColumnsSql + kJournalFrom +
                            selection.where + "GROUP BY 1, 2";
    eachRow(sql.c_str(), selection.values,
            [&](const Row& row) { addJournalRows(totals, row[0], row[1], row[2]); });
    return totals;
}

std::vector<Store::JournalRow> Store::journalPage(const JournalPage& page) {
    std::vector<JournalRow> rows;
    Selection selection = selectionOf(page);
    const std::string limit = "LIMIT CAST(" + selection.next() + " AS INTEGER) ";
    selection.values.push_back(std::to_string(page.limit));
    const std::string offset = "OFFSET CAST(" + selection.next() + " AS INTEGER)";
    selection.values.push_back(std::to_string(page.offset));
    // Without a filter the page's rows are picked from the (shop, time) index alone, and
    // only they are joined: rows skipped for the offset cost no join.
    const std::string sql =
        page.filter.empty()
            ? kJournalColumns + kJournalFrom +
                  "WHERE j.record IN (SELECT j.record FROM journal j " + selection.where +
                  kNewestFirst + limit + offset + ") " + kNewestFirst
            : kJournalColumns + kJournalFrom + selection.where + kNewestFirst + limit + offset;
    eachRow(sql.c_str(), selection.values,
            [&](const Row& row) { rows.push_back(journalRow(row)); });
    return rows;
}

Store::JournalView Store::journalView(JournalPage page,
                                      const std::function<long long(long long rows)>& pageOffset) {
    JournalView view;
    if (page.filter.empty()) {
        view.totals = journalTotals(page);
        page.offset = pageOffset(view.totals.rows());
        view.rows = journalPage(page);
        return view;
    }
    // A filter looks at every row of the day whatever the query: one pass, not one for the
    // totals and another for the page.
    const Selection selection = selectionOf(page);
    const std::string sql = kJournalColumns + kJournalFrom + selection.where + kNewestFirst;
    std::vector<Row> matching;
    eachRow(sql.c_str(), selection.values, [&](const Row& row) {
        addJournalRows(view.totals, row[1], row[10].empty() ? "0" : "1", "1");
        matching.push_back(row);
    });
    const auto offset = size_t(std::max(0LL, pageOffset(view.totals.rows())));
    for (size_t i = offset; i < matching.size() && i < offset + size_t(page.limit); ++i)
        view.rows.push_back(journalRow(matching[i]));
    return view;
}

std::optional<Store::JournalRow> Store::findRecord(const std::string& shopId, long long number) {
    std::optional<JournalRow> found;
    const std::string sql =
        kJournalColumns + kJournalFrom + "WHERE j.shop_id = $1 AND j.record = CAST($2 AS BIGINT)";
    eachRow(sql.c_str(), {shopId, std::to_string(number)},
            [&](const Row& row) { found = journalRow(row); });
    return found;
}

std::vector<Store::StocktakeLine> Store::stocktakeLines(const std::string& shopId) {
    std::vector<StocktakeLine> lines;
    std::unordered_map<std::string, size_t> byBarcode;
    eachRow(kStocktakeSql, {shopId}, [&](const Row& row) {
        const auto [line, added] = byBarcode.emplace(row[0], lines.size());
        if (added)
            lines.push_back({row[0],
                             row[1],
                             row[2],
                             row[3],
                             row[4] == "1" ? std::optional(row[5]) : std::nullopt,
                             {}});
        if (row[6] == "1")
            lines[line->second].stockIns.push_back(row[7]);
    });
    return lines;
}

std::vector<Store::CatalogEntry> Store::catalogPage(const std::string& search, long long offset,
                                                    int limit) {
    std::vector<CatalogEntry> entries;
    std::string sql = "SELECT barcode, name, guige, price FROM catalog WHERE ($1 = '' OR "
                      "lower(barcode) LIKE $1 ESCAPE '\\' OR lower(name) LIKE $1 ESCAPE '\\') ";
    std::vector<std::string> values{containsPattern(search), std::to_string(limit),
                                    std::to_string(offset)};
    if (const char* candidates = catalogSearchCandidatesSql(); candidates && hasTrigram(search)) {
        sql += std::string("AND ") + candidates + " ";
        values.push_back(search);
    }
    sql += "ORDER BY barcode LIMIT CAST($2 AS INTEGER) OFFSET CAST($3 AS INTEGER)";
    eachRow(sql.c_str(), values, [&](const Row& row) {
        entries.push_back({row[0], row[1], row[2], row[3]});
    });
    return entries;
}

std::optional<Store::CatalogEntry> Store::catalogEntry(const std::string& barcode) {
    std::optional<CatalogEntry> found;
    eachRow("SELECT barcode, name, guige, price FROM catalog WHERE barcode = $1", {barcode},
            [&](const Row& row) {
                found = CatalogEntry{row[0], row[1], row[2], row[3]};
            });
    return found;
}

void Store::putCatalogEntry(const CatalogEntry& entry) {
    eachRow("INSERT INTO catalog (barcode, name, guige, price) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (barcode) DO UPDATE SET name = excluded.name, guige = excluded.guige, "
            "price = excluded.price",
            {entry.barcode, entry.name, entry.guige, entry.price}, [](const Row&) {});
}
