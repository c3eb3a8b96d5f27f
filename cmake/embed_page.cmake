# Writes a C++ source holding every file of the built page as bytes, with the
# path the page requests it by and its content type.
#   cmake -DPAGE_DIR=<built page> -DOUTPUT=<file.cpp> -P embed_page.cmake
file(GLOB_RECURSE files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no built page in ${PAGE_DIR}")
endif()

set(types
  ".html=text/html\; charset=utf-8"
  ".js=text/javascript\; charset=utf-8"
  ".css=text/css\; charset=utf-8"
  ".json=application/json"
  ".svg=image/svg+xml"
  ".png=image/png"
  ".ico=image/x-icon"
  ".woff2=font/woff2"
  ".woff=font/woff"
  ".txt=text/plain\; charset=utf-8")

set(arrays "")
set(table "")
set(index 0)
foreach(relative IN LISTS files)
  get_filename_component(extension ${relative} LAST_EXT)
  string(TOLOWER "${extension}" extension)
  set(type "application/octet-stream")
  foreach(pair IN LISTS types)
    string(FIND "${pair}" "=" split)
    string(SUBSTRING "${pair}" 0 ${split} known)
    math(EXPR start "${split} + 1")
    string(SUBSTRING "${pair}" ${start} -1 value)
    if(extension STREQUAL known)
      set(type "${value}")
    endif()
  endforeach()
  file(READ ${PAGE_DIR}/${relative} bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char kFile${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"/${relative}\", \"${type}\", bytes(kFile${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from the built page by cmake/embed_page.cmake; not edited by hand.
#include \"bridge/page_assets.h\"

#include <cstddef>

namespace tidora::bridge {
namespace {

template <std::size_t N>
std::string_view bytes(const unsigned char (&data)[N]) {
    return {reinterpret_cast<const char*>(data), N};
}

${arrays}
const PageAsset kAssets[] = {
${table}};

}  // namespace

PageAssetTable embeddedPageAssets() { return kAssets; }

}  // namespace tidora::bridge
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
