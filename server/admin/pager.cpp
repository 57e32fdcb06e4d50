/*
 * Works out which page of a list to show from the ?page= value and builds the data for the pager
 * partial. The counting constructor derives the page count itself; the other caps the asked page
 * at kFarthestPage and leaves `more` for the caller to set before data() is called.
 */
#include "pager.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr long long kFarthestPage = 1'000'000;

long long askedPage(const FormFields& query, long long last) {
    const auto asked = query.find("page");
    // atoll gives 0 for text that is no number, so "abc" or "0" become page 1, and 99 with 4 pages
    // becomes page 4.
    return asked == query.end() ? 1 : std::clamp(std::atoll(asked->second.c_str()), 1LL, last);
}

} // namespace

// Ceiling division with at least one page: 0 rows give 1 page, and 25 rows at 10 per page give 3.
Pager::Pager(const FormFields& query, long long rows, int rowsPerPage)
    : pages(std::max(1LL, (rows + rowsPerPage - 1) / rowsPerPage)) {
    page = askedPage(query, pages);
}

Pager::Pager(const FormFields& query) : page(askedPage(query, kFarthestPage)) {}

PageData Pager::data(const std::function<std::string(long long page)>& link) const {
    const bool next = pages ? page < pages : more;
    // Returning false instead of a map makes the template's paging section render nothing.
    if (page == 1 && !next)
        return false;
    PageData pager;
    pager.set("page", std::to_string(page));
    if (pages)
        pager.set("pages", " / " + std::to_string(pages));
    if (page > 1)
        pager.set("previous", link(page - 1));
    if (next)
        pager.set("next", link(page + 1));
    return pager;
}
