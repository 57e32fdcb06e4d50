#pragma once

#include "form_data.h"
#include "page_renderer.h"

#include <functional>
#include <string>

// Long lists are shown a page of rows at a time: which page was asked for, and the links to
// the pages beside it (nothing to show while everything fits on one page).
struct Pager {
    long long page = 1;
    long long pages = 0; // 0: not counted, then `more` says whether a next page exists
    bool more = false;

    // The asked page (?page=N) of a list of that many rows, kept within the pages that exist.
    Pager(const FormFields& query, long long rows, int rowsPerPage);
    // The asked page of a list too long to count; the caller sets `more`.
    explicit Pager(const FormFields& query);

    long long offset(int rowsPerPage) const { return (page - 1) * rowsPerPage; }
    PageData data(const std::function<std::string(long long page)>& link) const;
};
