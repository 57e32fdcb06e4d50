/*
 * Looks page templates up by file name in the bundled admin assets, compiles each as a mustache
 * template and renders it. renderPage binds the two partials into the data, renders the named
 * page, then renders layout.html with that same data.
 */
#include "page_renderer.h"

#include "admin_assets.h"

#include <stdexcept>

namespace {

std::string asset(const std::string& name) {
    const auto found = adminAssets().find(name);
    if (found == adminAssets().end())
        throw std::runtime_error("no page template " + name);
    return std::string(found->second);
}

std::string render(const std::string& name, const PageData& data) {
    kainjow::mustache::mustache page(asset(name));
    if (!page.is_valid())
        throw std::runtime_error(name + ": " + page.error_message());
    return page.render(data);
}

} // namespace

std::string renderPage(const std::string& templateName, PageData data) {
    for (const char* partial : {"pager", "entry_fields"}) {
        const std::string file = std::string(partial) + ".html";
        data.set(partial, kainjow::mustache::partial([file] { return asset(file); }));
    }
    // The body is rendered first so the layout can place it as "content"; the partials stay set
    // while the layout renders too.
    data.set("content", render(templateName, data));
    return render("layout.html", data);
}
