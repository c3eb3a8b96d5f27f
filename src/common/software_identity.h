#pragma once

#include <string>
#include <string_view>

namespace tidora {

// The identity key of a software, publisher, folder or process name: the
// words of the text (runs of letters and decimal digits of any script),
// lower-cased with the plain Unicode mapping, without the company words
// ("inc", "corp", "llc", "software", ...), joined with nothing between them.
// "Zoom Workplace (64-bit)" -> "zoomworkplace64bit"; "Software Co." -> "".
std::string normalizeSoftwareIdentity(std::string_view text);

// The file name without folder and extension of an executable reference as
// the Uninstall entries write it: quotes around it and an icon index after
// a comma are dropped ("\"C:\\App\\app.exe\",0" -> "app").
std::string executableBaseName(std::string_view text);

}  // namespace tidora
