#include "catalog/steam_library_list.h"

#include <optional>

#include "common/case_folding.h"

namespace tidora {
namespace {

// One token of the text: a quoted string, a brace, or the end.
struct Token {
    enum class Kind { Text, Open, Close, End } kind;
    std::string text;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {
        // A byte order mark, as an editor may leave.
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    Result<Token> next() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at_;
            } else if (c == '{' || c == '}') {
                ++at_;
                return Token{c == '{' ? Token::Kind::Open : Token::Kind::Close, {}};
            } else if (c == '"') {
                return quoted();
            } else {
                return fail("Steam kitaplık listesinde beklenmeyen karakter (" + std::to_string(at_ + 1) + ". bayt)");
            }
        }
        return Token{Token::Kind::End, {}};
    }

private:
    Result<Token> quoted() {
        std::string value;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return Token{Token::Kind::Text, std::move(value)};
            }
            if (c == '\n' || c == '\r') break;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (++at_ == text_.size()) break;
            switch (text_[at_]) {
                case '\\': value += '\\'; break;
                case '"': value += '"'; break;
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                default: return fail("Steam kitaplık listesinde bilinmeyen kaçış dizisi");
            }
        }
        return fail("Steam kitaplık listesinde kapanmamış tırnak");
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool numbered(std::string_view key) {
    return !key.empty() && key.size() <= 9 && key.find_first_not_of("0123456789") == std::string_view::npos;
}

// The body of a block after its '{', up to and with its '}'. A library is a
// numbered entry of the top block: its "path", or its value itself.
Status readBlock(Reader& reader, int depth, bool top, std::optional<std::string>* path,
                 std::vector<std::string>& folders) {
    if (depth > kMaxSteamListDepth) return fail("Steam kitaplık listesi çok derin iç içe");
    while (true) {
        auto key = reader.next();
        if (!key) return key.error();
        if (key->kind == Token::Kind::Close) return {};
        if (key->kind == Token::Kind::End) return fail("Steam kitaplık listesi yarıda bitiyor");
        if (key->kind != Token::Kind::Text) return fail("Steam kitaplık listesinde anahtar bekleniyordu");
        auto value = reader.next();
        if (!value) return value.error();
        if (value->kind == Token::Kind::End) return fail("Steam kitaplık listesi yarıda bitiyor");
        if (value->kind == Token::Kind::Text) {
            if (top && numbered(key->text)) folders.push_back(value->text);
            if (path != nullptr && equalFold(key->text, "path")) {
                if (path->has_value()) return fail("Steam kitaplık listesinde bir kitaplığın iki yolu var");
                *path = value->text;
            }
            continue;
        }
        if (value->kind != Token::Kind::Open) return fail("Steam kitaplık listesinde değer bekleniyordu");
        if (top && numbered(key->text)) {
            std::optional<std::string> libraryPath;
            if (Status read = readBlock(reader, depth + 1, false, &libraryPath, folders); !read) return read;
            if (!libraryPath) return fail("Steam kitaplık listesinde yolu olmayan kitaplık: " + key->text);
            folders.push_back(std::move(*libraryPath));
        } else if (Status read = readBlock(reader, depth + 1, false, nullptr, folders); !read) {
            return read;
        }
    }
}

}  // namespace

Result<std::vector<std::string>> steamLibraryFolders(std::string_view text) {
    Reader reader(text);
    const auto name = reader.next();
    if (!name) return name.error();
    if (name->kind != Token::Kind::Text || !equalFold(name->text, "libraryfolders")) {
        return fail("Steam kitaplık listesi libraryfolders bölümüyle başlamıyor");
    }
    const auto open = reader.next();
    if (!open) return open.error();
    if (open->kind != Token::Kind::Open) return fail("Steam kitaplık listesinde değer bekleniyordu");
    std::vector<std::string> folders;
    if (Status read = readBlock(reader, 1, true, nullptr, folders); !read) return read.error();
    const auto end = reader.next();
    if (!end) return end.error();
    if (end->kind != Token::Kind::End) return fail("Steam kitaplık listesinde bölümden sonra fazladan metin var");
    return folders;
}

}  // namespace tidora
