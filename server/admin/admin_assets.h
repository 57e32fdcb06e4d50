#pragma once

#include <map>
#include <string_view>

// The owner's pages' templates, stylesheet and script, built into the binary from
// server/admin/assets, by file name.
const std::map<std::string_view, std::string_view>& adminAssets();
