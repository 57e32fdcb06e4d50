#pragma once

#include "page_renderer.h"
#include "store.h"

#include <string>

// The last 30 days' stock-ins and counts of a shop, per local day up to today, as the data of
// a small bar chart that the page draws as inline SVG: no script, nothing from elsewhere.
PageData recordsChart(Store& store, const std::string& shopId, const std::string& today);
