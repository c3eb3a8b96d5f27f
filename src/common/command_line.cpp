#include "common/command_line.h"

#include "common/case_folding.h"
#include "common/windows_path.h"

namespace tidora::cmdline {
namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void appendBatchArgument(std::string& out, std::string_view argument) {
    // Only characters cmd.exe gives no meaning to may stand unquoted; a
    // trailing backslash is quoted too, or it would escape a quote that a
    // script adds itself ("%~1").
    constexpr std::string_view kPlain = R"(#$*+-./:?@\_)";
    bool quote = argument.empty() || argument.back() == '\\';
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !isAsciiAlphanumeric(c) && kPlain.find(c) == std::string_view::npos) quote = true;
    }
    if (quote) out += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') {
                out.append(backslashes, '\\');
                out += '"';  // a doubled quote is a literal quote
            } else if (c == '%') {
                // "%%cd:~,%" expands to nothing and keeps cmd from reading
                // the next characters as %VARIABLE%.
                out += "%%cd:~,";
            }
            backslashes = 0;
        }
        out += c;
    }
    if (quote) {
        out.append(backslashes, '\\');
        out += '"';
    }
}

}  // namespace

std::string quoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string commandLine(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = quoteArgument(program);
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quoteArgument(argument);
    }
    return line;
}

Result<std::string> batchCommandLine(std::string_view cmdExe, std::string_view script,
                                     const std::vector<std::string>& arguments) {
    if (script.find('"') != std::string_view::npos || script.empty() || script.back() == '\\') {
        return fail("toplu iş dosyası yolu güvenli biçimde aktarılamıyor");
    }
    // /d: no AutoRun commands; /e:on: extensions, needed for the "%" guard;
    // /v:off: no delayed expansion with "!". The whole command after /c is
    // enclosed in one more pair of quotes, which cmd strips.
    std::string line = quoteArgument(cmdExe);
    line += " /e:ON /v:OFF /d /c \"\"";
    line += script;
    line += '"';
    for (const std::string& argument : arguments) {
        if (argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return fail("satır sonu içeren bağımsız değişken toplu iş dosyasına güvenle aktarılamaz");
        }
        line += ' ';
        appendBatchArgument(line, argument);
    }
    line += '"';
    return line;
}

bool isBatchFile(std::string_view path) {
    const std::string extension = foldCase(winpath::extension(path));
    return extension == ".cmd" || extension == ".bat";
}

}  // namespace tidora::cmdline
