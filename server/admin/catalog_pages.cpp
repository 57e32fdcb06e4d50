// The catalogue: search, add, change, and import a CSV file.
#include "admin_site.h"
#include "catalog_import.h"
#include "pager.h"
#include "records_export.h"
#include "session_token.h"

#include <sstream>

namespace {

// The import's rules, as the owner reads them.
std::string problemText(CatalogProblem problem) {
    // Each problem reported by the entry check or the import gets its own sentence. BadPrice, like
    // any value not listed, falls through to the price rule after the switch.
    switch (problem) {
    case CatalogProblem::NotText:
        return "含有无法识别的字符（文件应为 UTF-8 或 GBK 编码）";
    case CatalogProblem::BadHeader:
        return "表头应有条码、名称、规格、零售价四列，各一次";
    case CatalogProblem::NotFourFields:
        return "每行应为 条码,名称,规格,零售价 四项";
    case CatalogProblem::ExponentBarcode:
        return "条码被电子表格改成了科学计数法（如 6.90123E+12），末几位已经丢失；"
               "请把条码列设为文本格式，重新填好条码后再保存";
    case CatalogProblem::BadBarcode:
        return "条码为空或超过 64 个字符";
    case CatalogProblem::TooLong:
        return "名称或规格太长";
    case CatalogProblem::BadPrice:
        break;
    }
    return "零售价须是 0 到 999999 之间的数字";
}

// Fills the entry form's fields. A default entry leaves them all empty, which gives a blank form.
void setEntry(PageData& data, const Store::CatalogEntry& entry) {
    data.set("entryBarcode", entry.barcode);
    data.set("entryName", entry.name);
    data.set("entryGuige", entry.guige);
    data.set("entryPrice", entry.price);
}

// The search is always in the link, even when empty; the page number appears only from 2 on. For
// example, search "a b" and page 3 give "/admin/catalog?q=a%20b&page=3".
std::string catalogLink(const std::string& search, long long page = 1) {
    std::string link = "/admin/catalog?q=" + urlEncode(search);
    if (page > 1)
        link += "&page=" + std::to_string(page);
    return link;
}

} // namespace

// The search is cut to 100 characters and used both for the rows and for the paging links, so
// every page keeps it.
WebReply AdminSite::catalogPage(const Visit& visit, const std::string& notice,
                                const std::string& error, const Store::CatalogEntry& typed) {
    const std::string search = typedText(fieldOf(visit.query, "q"), 100);
    Pager pager(visit.query);
    // One row past the page tells whether a next page exists, without counting them all.
    std::vector<Store::CatalogEntry> found =
        store_->catalogPage(search, pager.offset(kPageRows), kPageRows + 1);
    // With kPageRows at 100, a store answer of 101 rows means a next page exists. The 101st row is
    // dropped, so at most 100 show.
    pager.more = found.size() > size_t(kPageRows);
    if (pager.more)
        found.pop_back();
    PageData entries = PageData::type::list;
    for (const Store::CatalogEntry& entry : found) {
        PageData row;
        row.set("barcode", entry.barcode);
        row.set("barcodeQuery", urlEncode(entry.barcode));
        row.set("name", entry.name);
        row.set("guige", entry.guige);
        row.set("price", entry.price);
        entries.push_back(row);
    }
    PageData data = layoutData(visit, "商品库");
    data.set("onCatalog", true);
    // The saved barcode in the query comes from the redirect after a save. A notice passed in
    // takes its place.
    const std::string saved = fieldOf(visit.query, "saved");
    showMessages(data, notice.empty() && !saved.empty() ? "已保存商品 " + saved : notice, error);
    data.set("search", search);
    data.set("searchQuery", urlEncode(search));
    data.set("hasEntries", !found.empty());
    data.set("entries", entries);
    data.set("paging", pager.data([&](long long page) { return catalogLink(search, page); }));
    setEntry(data, typed);
    // 422 when the page shows a refusal, so the status tells that the entry was not kept.
    return htmlReply(error.empty() ? 200 : 422, renderPage("catalog.html", data));
}

WebReply AdminSite::catalogEditPage(const Visit& visit, const Store::CatalogEntry& entry,
                                    const std::string& error) {
    PageData data = layoutData(visit, "修改商品");
    data.set("onCatalog", true);
    showMessages(data, {}, error);
    data.set("editing", true);
    data.set("barcodeQuery", urlEncode(entry.barcode));
    setEntry(data, entry);
    return htmlReply(error.empty() ? 200 : 422, renderPage("catalog_edit.html", data));
}

WebReply AdminSite::saveCatalogEntry(const Visit& visit) {
    const Store::CatalogEntry entry{fieldOf(visit.form, "barcode"), fieldOf(visit.form, "name"),
                                    fieldOf(visit.form, "guige"), fieldOf(visit.form, "price")};
    // The form's mode field decides. "edit" overwrites the barcode's entry; anything else adds a
    // new entry and refuses a barcode that is already there.
    const bool editing = fieldOf(visit.form, "mode") == "edit";
    // What was typed comes back with the message, so nothing has to be typed again.
    const auto refuse = [&](const std::string& why) {
        return editing ? catalogEditPage(visit, entry, why) : catalogPage(visit, {}, why, entry);
    };
    if (const auto problem = catalogEntryProblem(entry))
        return refuse("无法保存：" + problemText(*problem) + "。");
    // This lookup and the write below run under route's lock, so no other request to this site can
    // add the same barcode between them.
    if (!editing && store_->catalogEntry(entry.barcode))
        return refuse("条码 " + entry.barcode + " 已在商品库中，请在列表中点「修改」。");
    store_->putCatalogEntry(entry);
    // A 303 after the save makes a reload fetch the list again rather than resend the form. The
    // list is searched for the saved barcode, and saved names it in the notice.
    return redirect(catalogLink(entry.barcode) + "&saved=" + urlEncode(entry.barcode));
}

WebReply AdminSite::importCatalog(const Visit& visit) {
    // route leaves a multipart body unchecked, so the CSRF token is checked here, among the parts.
    // A body that does not parse is refused the same way.
    const auto parts = parseMultipart(visit.request.contentType, visit.request.body);
    if (!parts || !sameSecret(fieldOf(*parts, "csrf"), visit.session.csrfToken))
        return messagePage(403, "表单已过期", "请刷新页面后重新提交。");
    std::istringstream file(fieldOf(*parts, "file"));
    try {
        // The leading :: calls the free import function rather than this member of the same name.
        const size_t imported = ::importCatalog(*store_, file);
        return catalogPage(visit, "已导入 " + std::to_string(imported) + " 条商品。", {});
    } catch (const CatalogImportError& error) {
        // The refusal shows the list with the line number and the rule the import reported.
        return catalogPage(visit, {},
                           "导入失败，没有导入任何商品：第 " + std::to_string(error.line) +
                               " 行：" + problemText(error.problem) + "。");
    }
}

// The entries the search finds (all without one), importable as they are.
WebReply AdminSite::catalogCsv(const Visit& visit) {
    // Exports with Chinese header names, the search cut to 100 characters as the catalogue page
    // cuts it.
    std::ostringstream csv;
    exportCatalog(*store_, typedText(fieldOf(visit.query, "q"), 100), HeaderNames::Chinese, true,
                  csv);
    return csvDownload(csv.str(), "catalog.csv");
}
