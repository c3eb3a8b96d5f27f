#pragma once

#include <span>
#include <string_view>

namespace tidora::bridge {

// One file of the built page, compiled into the program.
struct PageAsset {
    std::string_view path;  // as requested, e.g. "/index.html", "/assets/index-1a2b.js"
    std::string_view contentType;
    std::string_view body;
};

using PageAssetTable = std::span<const PageAsset>;

// The page built from web/ into this program (page_assets.cpp, generated at
// build time). Empty in builds made without the page.
PageAssetTable embeddedPageAssets();

}  // namespace tidora::bridge
