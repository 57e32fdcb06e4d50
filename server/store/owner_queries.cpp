// The store's queries for the owner's pages, written once in SQL that SQLite and PostgreSQL
// read alike. Numbers travel as text and are cast where the SQL needs a number.
#include "record_rows.h"
#include "store.h"

#include <cctype>
#include <map>
#include <string>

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

const std::string kJournalColumns =
    std::string("SELECT j.record, j.kind, j.received_at, j.barcode, ") + kRecordNameSql +
    ", j.goods_no, j.price, j.price2, j.amount, j.guige, "
    "COALESCE(v.voided_at, ''), COALESCE(v.reason, '') ";

const std::string kJournalFrom = std::string("FROM journal j ") + kRecordJoinsSql;

// $1 shop, $2 since, $3 until, $4 the filter's pattern.
const std::string kJournalPageWhere =
    std::string("WHERE j.shop_id = $1 AND j.received_at >= $2 AND j.received_at < $3 AND "
                "($4 = '' OR lower(j.barcode) LIKE $4 ESCAPE '\\' OR lower(") +
    kRecordNameSql + ") LIKE $4 ESCAPE '\\') ";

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

// Every live count of the shop ($1), numbered from its barcode's latest one back.
const char* const kCountsByRecency =
    "WITH counted AS (SELECT j.record, j.barcode, j.amount, j.received_at, "
    "ROW_NUMBER() OVER (PARTITION BY j.barcode ORDER BY j.record DESC) AS recency "
    "FROM journal j WHERE j.shop_id = $1 AND j.kind = 'count' "
    "AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.record = j.record)), "
    "spans AS (SELECT l.barcode, l.amount, l.received_at, l.record, "
    "COALESCE(p.amount, '') AS previous, COALESCE(p.record, 0) AS after_record "
    "FROM counted l LEFT JOIN counted p ON p.barcode = l.barcode AND p.recency = 2 "
    "WHERE l.recency = 1) ";

} // namespace

void Store::addSession(const std::string& tokenHash, const Session& session, long long nowMs,
                       long long idleSinceMs) {
    const auto ignore = [](const Row&) {};
    eachRow("DELETE FROM admin_sessions WHERE last_used_ms <= CAST($1 AS BIGINT)",
            {std::to_string(idleSinceMs)}, ignore);
    eachRow("INSERT INTO admin_sessions (token_hash, shop_id, csrf_token, last_used_ms) "
            "VALUES ($1, $2, $3, CAST($4 AS BIGINT))",
            {tokenHash, session.shopId, session.csrfToken, std::to_string(nowMs)}, ignore);
}

std::optional<Store::Session> Store::useSession(const std::string& tokenHash, long long nowMs,
                                                long long idleSinceMs) {
    std::optional<Session> found;
    eachRow("UPDATE admin_sessions SET last_used_ms = CAST($2 AS BIGINT) "
            "WHERE token_hash = $1 AND last_used_ms > CAST($3 AS BIGINT) "
            "RETURNING shop_id, csrf_token",
            {tokenHash, std::to_string(nowMs), std::to_string(idleSinceMs)}, [&](const Row& row) {
                found = Session{row[0], row[1]};
            });
    return found;
}

void Store::endSession(const std::string& tokenHash) {
    eachRow("DELETE FROM admin_sessions WHERE token_hash = $1", {tokenHash}, [](const Row&) {});
}

Store::JournalTotals Store::journalTotals(const JournalPage& page) {
    JournalTotals totals;
    const std::string sql = "SELECT j.kind, CASE WHEN v.record IS NULL THEN 0 ELSE 1 END, "
                            "count(*) " +
                            kJournalFrom + kJournalPageWhere + "GROUP BY 1, 2";
    eachRow(sql.c_str(), {page.shopId, page.since, page.until, containsPattern(page.filter)},
            [&](const Row& row) {
                const long long rows = std::stoll(row[2]);
                if (row[1] == "1")
                    totals.voids += rows;
                else if (row[0] == "goods")
                    totals.stockIns += rows;
                else
                    totals.counts += rows;
            });
    return totals;
}

std::vector<Store::JournalRow> Store::journalPage(const JournalPage& page) {
    std::vector<JournalRow> rows;
    const std::string sql = kJournalColumns + kJournalFrom + kJournalPageWhere +
                            "ORDER BY j.record DESC "
                            "LIMIT CAST($5 AS INTEGER) OFFSET CAST($6 AS INTEGER)";
    eachRow(sql.c_str(),
            {page.shopId, page.since, page.until, containsPattern(page.filter),
             std::to_string(page.limit), std::to_string(page.offset)},
            [&](const Row& row) { rows.push_back(journalRow(row)); });
    return rows;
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
    std::map<std::string, size_t> byBarcode;
    const std::string counts =
        std::string(kCountsByRecency) +
        "SELECT s.barcode, COALESCE(NULLIF(g.name, ''), c.name, ''), s.amount, s.received_at, "
        "s.previous FROM spans s "
        "LEFT JOIN shop_goods g ON g.shop_id = $1 AND g.barcode = s.barcode "
        "LEFT JOIN catalog c ON c.barcode = s.barcode ORDER BY s.barcode";
    eachRow(counts.c_str(), {shopId}, [&](const Row& row) {
        byBarcode[row[0]] = lines.size();
        lines.push_back({row[0], row[1], row[2], row[3], row[4], {}});
    });
    const std::string stockIns =
        std::string(kCountsByRecency) +
        "SELECT j.barcode, j.amount FROM journal j JOIN spans s ON s.barcode = j.barcode "
        "AND j.record > s.after_record AND j.record < s.record "
        "WHERE j.shop_id = $1 AND j.kind = 'goods' "
        "AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.record = j.record) ORDER BY j.record";
    eachRow(stockIns.c_str(), {shopId},
            [&](const Row& row) { lines[byBarcode.at(row[0])].stockIns.push_back(row[1]); });
    return lines;
}

std::vector<Store::CatalogEntry> Store::catalogPage(const std::string& search, long long offset,
                                                    int limit) {
    std::vector<CatalogEntry> entries;
    eachRow("SELECT barcode, name, guige, price FROM catalog "
            "WHERE $1 = '' OR lower(barcode) LIKE $1 ESCAPE '\\' OR lower(name) LIKE $1 "
            "ESCAPE '\\' ORDER BY barcode LIMIT CAST($2 AS INTEGER) OFFSET CAST($3 AS INTEGER)",
            {containsPattern(search), std::to_string(limit), std::to_string(offset)},
            [&](const Row& row) {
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
