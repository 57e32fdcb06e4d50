#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The service's database: shops, the goods catalogue, the journal of what shops sent, and the
// login throttle's reservations. Every stock-in and every stocktake count is a row of its own,
// never changed or deleted; a mistaken row is voided by a mark beside it. The shop's current
// goods (the latest stock-in per barcode) are kept beside the journal for the lookup.
//
// Two back ends implement it: SQLite (one file, the default) and PostgreSQL (several service
// instances over one database). Everything that decides an answer lives here, never in one
// instance's memory. A method returns once its change is committed. Every statement binds
// its values. One object is one connection and is not thread-safe: callers serialise access.
// A new kind of shared state is a new group of methods here, implemented by both back ends
// (or written once over eachRow()) and covered by the store test suite.
class Store {
public:
    virtual ~Store() = default;

    struct Goods {
        std::string barcode, name, goodsNo, price, price2, amount, guige;
        bool operator==(const Goods&) const = default;
    };
    struct CatalogEntry {
        std::string barcode, name, guige, price;
    };
    struct Count {
        std::string barcode, amount, receivedAt;
    };
    enum class RecordKind { StockIn, Count };
    // A journal row. A count's name comes from the shop's goods, else the catalogue.
    struct Record {
        long long number = 0;
        std::string receivedAt; // UTC, ISO 8601
        Goods goods;
        std::string voidedAt, voidReason; // empty unless void
    };
    struct RecordQuery {
        std::string shopId;
        RecordKind kind = RecordKind::StockIn;
        std::string since, until; // UTC, ISO 8601; from since, before until; empty: open
        bool withVoid = false;
    };
    enum class VoidOutcome { Voided, NoSuchRecord, AlreadyVoid };
    // A reserved password check: its id, and how many checks the shop holds with it.
    struct LoginCheck {
        long long id;
        int taken;
    };

    // Adds the shop, or gives it a new password; either way its owner's signed-in browsers
    // are signed out, so a password changed because it leaked locks the holder out at once.
    void addShop(const std::string& shopId, const std::string& passwordHash);
    virtual std::optional<std::string> passwordHash(const std::string& shopId) = 0;
    bool shopExists(const std::string& shopId) { return passwordHash(shopId).has_value(); }
    virtual std::vector<std::string> shops() = 0;

    // The catalogue answers first. Goods that shops entered answer with name and
    // guige (the goods size), and with their price only while the service holds a single shop: the
    // lookup names no shop, so one shop's prices must not reach another.
    virtual std::optional<CatalogEntry> findGoods(const std::string& barcode) = 0;

    // A new stock-in row; the shop's current goods for the barcode become this one.
    virtual void saveGoods(const std::string& shopId, const Goods& goods) = 0;
    virtual void appendCounts(const std::string& shopId, const std::vector<Count>& counts) = 0;
    virtual VoidOutcome voidRecord(const std::string& shopId, long long record,
                                   const std::string& reason) = 0;

    // What a shop sends to be kept: a stock-in, or a stocktake's counts.
    struct Submission {
        std::string shopId;
        std::variant<Goods, std::vector<Count>> record;
    };
    // A submission for a shop the store does not hold.
    struct UnknownShop : std::runtime_error {
        UnknownShop() : std::runtime_error("unknown shop") {}
    };
    // Stores the submissions in one transaction, each as saveGoods or appendCounts would,
    // after checking that its shop exists (else UnknownShop). A submission that fails, fails
    // alone: the result holds its error, and null for each one stored. Throws when the
    // transaction as a whole did not commit, and then none is stored. This default keeps each
    // submission in a savepoint of its own; a back end may do better while keeping the outcome.
    virtual std::vector<std::exception_ptr> saveSubmissions(const std::vector<Submission>& batch);
    // How many connections may write at once to good effect: SQLite lets one write at a time.
    virtual int writers() const { return 1; }

    // Hands over the rows one at a time as they are read, so memory stays flat.
    virtual void eachRecord(const RecordQuery& query,
                            const std::function<void(const Record&)>& take) = 0;
    virtual void eachCatalogEntry(const std::string& search,
                                  const std::function<void(const CatalogEntry&)>& take) = 0;
    std::vector<Goods> goodsOf(const std::string& shopId);
    std::vector<Count> countsOf(const std::string& shopId);

    // Reserves a password check for the shop unless `limit` checks were reserved after
    // sinceMs, and forgets reservations from sinceMs or before. Reserving and counting are one
    // step for every instance on the database, so a burst of guesses spread over several
    // instances cannot slip past the limit. Times are milliseconds since the epoch.
    virtual std::optional<LoginCheck> reserveLoginCheck(const std::string& shopId, long long nowMs,
                                                        long long sinceMs, int limit) = 0;
    virtual void giveBackLoginCheck(long long id) = 0;

    // For copying a whole store: a journal row as it was, with its number, its time and its
    // void mark; the shop's current goods follow it as they did when it arrived. Rows of a
    // shop and kind come in the order of their numbers.
    virtual void restoreRecord(const std::string& shopId, RecordKind kind,
                               const Record& record) = 0;
    // How many rows each kind of lasting data has; login checks pass and are not counted.
    struct Totals {
        long long shops = 0, catalogEntries = 0, records = 0, voids = 0;
        bool operator==(const Totals&) const = default;
    };
    virtual Totals totals() = 0;

    // Runs the work as one transaction; called inside another one, as a savepoint, so a part
    // that throws undoes only its own changes and the rest still commits.
    virtual void inBatch(const std::function<void()>& work) = 0;
    // How many statements this connection has parsed and planned so far. A lookup, a goods
    // add, a count or a login check prepares its statements on its first run only.
    virtual long long statementsPrepared() const = 0;
    // "ok", or what the back end's own check found wrong with the database.
    virtual std::string quickCheck() = 0;
    // Cuts work off that runs too long, with an exception, so that a heavy page cannot hold
    // a connection for good: on PostgreSQL each statement gets the limit (statement_timeout),
    // on SQLite the statements run from this call until the next get it together.
    virtual void limitWorkTime(std::chrono::milliseconds limit) = 0;

    // Stores catalogue entries; nothing is kept unless commit() is reached, and other
    // connections' writes go on while the entries are added. SQLite moves them in after the
    // last one, in short transactions, so that its one writer is never held for long.
    class CatalogImport {
    public:
        virtual ~CatalogImport() = default;
        virtual void add(const CatalogEntry& entry) = 0;
        virtual void commit() = 0;
    };
    virtual std::unique_ptr<CatalogImport> importCatalog() = 0;

    // The owner's pages. Their queries read alike on both back ends and are written once,
    // over eachRow().

    // A signed-in browser. Only a hash of its token is kept, so the database alone lets
    // nobody sign in.
    struct Session {
        std::string shopId, csrfToken;
    };
    // Forgets sessions idle since idleSinceMs or before, or started at startedSinceMs or
    // before, then keeps this one, started at nowMs.
    void addSession(const std::string& tokenHash, const Session& session, long long nowMs,
                    long long idleSinceMs, long long startedSinceMs);
    // The session, if it was used after idleSinceMs and started after startedSinceMs; its use
    // at nowMs is remembered (to the minute).
    std::optional<Session> useSession(const std::string& tokenHash, long long nowMs,
                                      long long idleSinceMs, long long startedSinceMs);
    void endSession(const std::string& tokenHash);

    struct JournalRow {
        RecordKind kind = RecordKind::StockIn;
        Record record;
    };
    // A shop's journal rows received in [since, until) whose barcode or name holds the
    // filter (any case), newest first, void rows included.
    struct JournalPage {
        std::string shopId, since, until, filter;
        long long offset = 0;
        int limit = 100;
    };
    struct JournalTotals {
        long long stockIns = 0, counts = 0, voids = 0; // stock-ins and counts not void
        long long rows() const { return stockIns + counts + voids; }
    };
    JournalTotals journalTotals(const JournalPage& page);
    // A shop's totals in each span from one bound to the next (ascending UTC times, one more
    // than the spans). The totals of a span that ends at settledBefore or earlier, when no row
    // arrives in it any more, are kept in the database and counted once: a chart of 30 days
    // then counts its last days only. A kept span is counted again once a row in it was
    // voided, and forgotten when a row is restored into it.
    std::vector<JournalTotals> journalTotalsPerSpan(const std::string& shopId,
                                                    const std::vector<std::string>& bounds,
                                                    const std::string& settledBefore);
    std::vector<JournalRow> journalPage(const JournalPage& page);
    // The day's totals and the page of rows at the offset pageOffset gives for that many rows.
    // With a filter the day's rows are read once, the matching ones giving both; without one
    // the totals come from the (shop, time) index and only the page's rows are read.
    struct JournalView {
        JournalTotals totals;
        std::vector<JournalRow> rows;
    };
    JournalView journalView(JournalPage page,
                            const std::function<long long(long long rows)>& pageOffset);
    // Nothing when the record is not the shop's.
    std::optional<JournalRow> findRecord(const std::string& shopId, long long number);

    // Per barcode the shop counted, in no particular order: its latest count, the count before
    // it (none for a barcode's first count), and the amounts of the stock-ins that came
    // between the two. Void rows are left out. Amounts are as the clerk sent them.
    struct StocktakeLine {
        std::string barcode, name, latest, latestAt;
        std::optional<std::string> previous;
        std::vector<std::string> stockIns;
    };
    std::vector<StocktakeLine> stocktakeLines(const std::string& shopId);

    // Catalogue entries whose barcode or name holds the search (any case), by barcode.
    std::vector<CatalogEntry> catalogPage(const std::string& search, long long offset, int limit);
    std::optional<CatalogEntry> catalogEntry(const std::string& barcode);
    // Adds the entry, or changes the one with its barcode.
    void putCatalogEntry(const CatalogEntry& entry);

protected:
    // For restoreRecord: the kept totals of the shop's spans that hold the time are forgotten.
    void forgetSpanTotals(const std::string& shopId, const std::string& receivedAt);

    // Adds the shop or changes its password hash, nothing else.
    virtual void putShop(const std::string& shopId, const std::string& passwordHash) = 0;

    // A condition on catalogue rows that lets the back end's own index pick the rows whose
    // barcode or name may hold the search text ($4, three characters or more), before the
    // exact test reads them; none where that test finds its index by itself.
    virtual const char* catalogSearchCandidatesSql() const { return nullptr; }

    using Row = std::vector<std::string>;
    // Runs one statement that both back ends read alike, with the values bound as text to
    // $1, $2, … in order, and hands over its rows one at a time (NULL as the empty text).
    virtual void eachRow(const char* sql, const std::vector<std::string>& values,
                         const std::function<void(const Row&)>& take) = 0;
};

// The database a URL names: "sqlite:PATH", or "postgresql://…" / "postgres://…" in libpq's
// form (libpq's environment variables and service file apply as usual). Brings its layout
// up to date first. Throws std::runtime_error for another scheme or when it cannot open;
// the message never holds the URL, which may hold a password.
std::unique_ptr<Store> openStore(const std::string& url);

// Whether the URL names a database file on this machine, read without a round trip.
bool isFileDatabase(const std::string& url);

// The URL for a SQLite file.
inline std::string sqliteUrl(const std::string& path) {
    return "sqlite:" + path;
}
