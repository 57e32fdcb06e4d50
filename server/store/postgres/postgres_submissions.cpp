#include "postgres_store.h"

#include "stocktake_facts.h"

#include <algorithm>
#include <set>
#include <thread>

namespace {

// A text[] value in PostgreSQL's array form: every element quoted, so no element is taken
// for NULL or split at a comma.
std::string arrayText(const std::vector<std::string>& elements) {
    std::string text = "{";
    for (const std::string& element : elements) {
        if (text.size() > 1)
            text += ',';
        text += '"';
        for (const char c : element) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + '}';
}

// One row per journal row: a stock-in is one, a stocktake one per count. Rows of shops the
// database does not hold are left out, and the statement answers which of the batch's shops
// it holds. The shop's current goods follow the highest record number, whichever writer's
// transaction reaches the row first; so do the stocktake facts, and each stock-in is kept
// beside them for the stocktake page. A batch of stock-ins alone leaves the stocktake facts
// as they are, and its statement leaves out their parts: setting them up took a quarter of a
// two-row batch's time before its commit, and four writers at once stored a quarter fewer.
std::string saveBatchSql(bool withCounts) {
    std::string sql = R"(
WITH incoming AS (
    SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[],
                         $7::text[], $8::text[], $9::text[])
        WITH ORDINALITY AS r(kind, shop_id, barcode, name, goods_no, guige, price, price2, amount,
                             position)
    WHERE shop_id IN (SELECT shop_id FROM shops)),
stored AS (
    INSERT INTO journal (kind, shop_id, barcode, name, goods_no, guige, price, price2, amount)
    SELECT kind, shop_id, barcode, name, goods_no, guige, price, price2, amount
    FROM incoming ORDER BY position
    RETURNING record, kind, shop_id, barcode, name, goods_no, guige, price, price2, amount,
              received_at),)";
    if (withCounts)
        sql += "\ncounted AS (" +
               mergeStocktakeFactsSql("SELECT shop_id, barcode, record, amount, received_at "
                                      "FROM stored WHERE kind = 'count'") +
               " RETURNING shop_id, barcode, previous),\npruned AS (" +
               postgresPruneStockInsSql("counted") + "),";
    return sql + R"(
kept AS (
    INSERT INTO stocktake_stock_ins (shop_id, barcode, record, amount)
    SELECT shop_id, barcode, record, amount FROM stored WHERE kind = 'goods'),
current AS (
    INSERT INTO shop_goods (shop_id, barcode, name, guige, price, price2, goods_no, record)
    SELECT DISTINCT ON (shop_id, barcode)
        shop_id, barcode, name, guige, price, price2, goods_no, record
    FROM stored WHERE kind = 'goods' ORDER BY shop_id, barcode, record DESC
    ON CONFLICT (shop_id, barcode) DO UPDATE SET name = excluded.name,
        guige = excluded.guige, price = excluded.price, price2 = excluded.price2,
        goods_no = excluded.goods_no, record = excluded.record
    WHERE shop_goods.record < excluded.record)
SELECT shop_id FROM shops WHERE shop_id = ANY ($2::text[]))";
}

const std::string kSaveBatchSql = saveBatchSql(true);
const std::string kSaveStockInsSql = saveBatchSql(false);

} // namespace

std::vector<std::exception_ptr>
PostgresStore::saveSubmissions(const std::vector<Submission>& batch) {
    if (connection_.inTransaction()) // a savepoint's work: the rows must join that transaction
        return Store::saveSubmissions(batch);
    std::vector<std::vector<std::string>> columns(9);
    bool counts = false;
    const auto add = [&](const std::string& kind, const std::string& shopId, const Goods& g) {
        const std::string* values[] = {&kind,    &shopId,  &g.barcode, &g.name,  &g.goodsNo,
                                       &g.guige, &g.price, &g.price2,  &g.amount};
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].push_back(*values[i]);
    };
    for (const Submission& submission : batch) {
        if (const auto* goods = std::get_if<Goods>(&submission.record))
            add("goods", submission.shopId, *goods);
        else {
            counts = true;
            for (const Count& count : std::get<std::vector<Count>>(submission.record))
                add("count", submission.shopId, {count.barcode, {}, {}, {}, {}, count.amount, {}});
        }
    }
    std::vector<std::string> parameters;
    for (const auto& column : columns)
        parameters.push_back(arrayText(column));
    std::set<std::string> held;
    try {
        const PostgresResult shops = connection_.runPrepared(
            (counts ? kSaveBatchSql : kSaveStockInsSql).c_str(), parameters);
        for (int row = 0; row < shops.rows(); ++row)
            held.insert(shops.text(row, 0));
    } catch (const std::exception&) {
        // A cut connection may have taken a commit with it: storing the batch again could
        // store it twice. Otherwise some submission broke the statement, and each gets its
        // own savepoint so that only the broken one fails.
        if (!connection_.connected())
            throw;
        return Store::saveSubmissions(batch);
    }
    std::vector<std::exception_ptr> errors(batch.size());
    for (size_t i = 0; i < batch.size(); ++i)
        if (!held.count(batch[i].shopId))
            errors[i] = std::make_exception_ptr(UnknownShop());
    return errors;
}

int PostgresStore::writers() const {
    return 2 * int(std::max(1u, std::thread::hardware_concurrency()));
}
