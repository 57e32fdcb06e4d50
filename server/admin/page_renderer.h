#pragma once

#include <kainjow/mustache.hpp>

#include <string>

using PageData = kainjow::mustache::data;

// Renders a page template from assets/ (by file name) into the layout with the page's data.
// Every {{value}} is HTML-escaped; only the rendered body goes into the layout unescaped.
// The templates may use the partials {{>pager}} (showing the data "paging") and
// {{>entry_fields}}.
std::string renderPage(const std::string& templateName, PageData data);
