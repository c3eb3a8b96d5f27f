#include "bridge/bridge.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/json.h"
#include "common/text.h"

namespace tidora::bridge {
namespace {

constexpr std::size_t kNonceBytes = 16;   // 128 bits
constexpr std::size_t kSecretBytes = 32;  // 256 bits
constexpr std::size_t kMaxAddressBytes = 2048;

constexpr std::string_view kApiPrefix = "/api/";
constexpr std::string_view kSessionPath = "/session";
constexpr std::string_view kJsonType = "application/json; charset=utf-8";

// Self only, nothing inline: the built page needs no inline script or style,
// and React sets styles through the style object, which the policy allows.
const std::array kSecurityHeaders{
    Header{"Content-Security-Policy",
           "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
           "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    Header{"X-Content-Type-Options", "nosniff"},
    Header{"Referrer-Policy", "no-referrer"},
    Header{"X-Frame-Options", "DENY"},
    Header{"Cache-Control", "no-store"},
};

// The value of a header that must appear exactly once; none when it is
// missing or repeated (two Host lines could disagree between proxies and us).
std::optional<std::string_view> singleHeader(const Request& request, std::string_view name) {
    std::optional<std::string_view> found;
    for (const Header& header : request.headers) {
        if (!asciiEqualIgnoringCase(header.name, name)) continue;
        if (found) return std::nullopt;
        found = header.value;
    }
    return found;
}

Reply jsonReply(int status, const Json& body) { return Reply{status, std::string(kJsonType), dumpCompact(body), {}}; }

Reply errorReply(int status, std::string text) {
    Json body = Json::object();
    body["error"] = std::move(text);
    return jsonReply(status, body);
}

bool isJsonContentType(std::string_view value) {
    const std::string_view media = value.substr(0, value.find(';'));
    return asciiEqualIgnoringCase(trimSpace(media), "application/json");
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Result<std::string> randomHex(const os::Random& random, std::size_t bytes) {
    std::vector<std::uint8_t> buffer(bytes);
    if (auto status = random.randomBytes(buffer); !status) return status.error();
    return hexLower(buffer);
}

std::int64_t ticksNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

std::span<const Header> securityHeaders() { return kSecurityHeaders; }

bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

bool isWebAddress(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddressBytes) return false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces, controls, quotes and backslashes never belong in an address
        // and could split or bend the command line the shell builds from it.
        if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '`') return false;
    }
    // A percent sign only as an escape ("%2F"): "%NAME%" is a variable to
    // the shell that hands the address over, which would put its value in.
    for (std::size_t at = address.find('%'); at != std::string_view::npos; at = address.find('%', at + 1)) {
        if (at + 2 >= address.size() || !isHexDigit(address[at + 1]) || !isHexDigit(address[at + 2])) return false;
    }
    const auto colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = address.substr(0, colon);
    if (!asciiEqualIgnoringCase(scheme, "http") && !asciiEqualIgnoringCase(scheme, "https")) return false;
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // user:password@ is refused outright: it only ever serves to disguise the
    // real host.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

Bridge::Bridge(std::uint16_t port, PageAssetTable assets, const Dispatcher& dispatcher, const os::Random& random,
               const os::Clock& clock, CaptionButtons captionButtons)
    : host_("127.0.0.1:" + std::to_string(port)),
      origin_("http://127.0.0.1:" + std::to_string(port)),
      assets_(assets),
      dispatcher_(dispatcher),
      random_(random),
      clock_(clock),
      captionButtons_(captionButtons) {}

Result<std::string> Bridge::issueNonce() {
    auto nonce = randomHex(random_, kNonceBytes);
    if (!nonce) return nonce;
    const os::TimePoint expiry = clock_.now() + kNonceLifetime;
    const std::lock_guard lock(sessionMu_);
    nonce_ = WaitingNonce{*nonce, expiry};
    return nonce;
}

std::string Bridge::launchAddress(std::string_view nonce) const {
    return origin_ + "/#nonce=" + std::string(nonce);
}

std::chrono::steady_clock::time_point Bridge::lastContact() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastContact_.load()));
}

bool Bridge::hostMatches(const Request& request) const {
    const auto host = singleHeader(request, "Host");
    return host && *host == host_;
}

bool Bridge::originMatches(const Request& request) const {
    const auto origin = singleHeader(request, "Origin");
    return origin && *origin == origin_;
}

Reply Bridge::handle(const Request& request) {
    // Before anything else: a page of another site reached through a name
    // that now points at 127.0.0.1 sends that name, never ours.
    if (!hostMatches(request)) return errorReply(403, "istek tanınmayan bir adrese gönderildi");

    if (request.path.starts_with(kApiPrefix)) {
        if (request.method != "POST") return errorReply(405, "işlemler yalnızca POST ile çağrılır");
        return callOperation(request, std::string_view(request.path).substr(kApiPrefix.size()));
    }
    if (request.path == kSessionPath) {
        if (request.method != "POST") return errorReply(405, "oturum yalnızca POST ile açılır");
        return exchangeSession(request);
    }
    if (request.method != "GET" && request.method != "HEAD") return errorReply(405, "bu adres yalnızca okunabilir");
    return serveAsset(request);
}

Reply Bridge::serveAsset(const Request& request) const {
    const std::string_view path = request.path == "/" ? std::string_view("/index.html") : request.path;
    const auto asset = std::ranges::find(assets_, path, &PageAsset::path);
    if (asset == assets_.end()) return Reply{404, "text/plain; charset=utf-8", "bulunamadı", {}};
    Reply reply{200, std::string(asset->contentType), request.method == "HEAD" ? std::string() : std::string(asset->body),
                {}};
    return reply;
}

Reply Bridge::exchangeSession(const Request& request) {
    if (!originMatches(request)) return errorReply(403, "isteğin kaynağı tanınmadı");
    const auto contentType = singleHeader(request, "Content-Type");
    if (!contentType || !isJsonContentType(*contentType)) return errorReply(415, "istek gövdesi JSON olmalı");
    if (request.body.size() > kMaxBodyBytes) return errorReply(413, "istek gövdesi 1 MiB sınırını aşıyor");

    const auto body = parseJson(request.body);
    const Json* nonceValue = nullptr;
    if (body && body->is_object()) {
        const auto it = body->find("nonce");
        if (it != body->end() && it->is_string()) nonceValue = &*it;
    }
    if (nonceValue == nullptr) return errorReply(400, "oturum isteğinde başlatma anahtarı yok");
    const std::string& nonce = nonceValue->get_ref<const std::string&>();
    if (!std::ranges::all_of(nonce, isHexDigit)) return errorReply(403, "başlatma anahtarı geçersiz ya da kullanılmış");

    // Made before the lock is taken; used only when the nonce matches.
    auto secret = randomHex(random_, kSecretBytes);
    if (!secret) return errorReply(503, "oturum anahtarı üretilemedi: " + secret.error().text());
    const os::TimePoint now = clock_.now();
    {
        const std::lock_guard lock(sessionMu_);
        // Compared in full, so the answer's timing tells nothing about how
        // close a guess came; an expired nonce is gone whatever was sent.
        const bool matches = nonce_ && constantTimeEqual(nonce_->value, nonce);
        const bool alive = nonce_ && now < nonce_->expiry;
        if (nonce_ && (matches || !alive)) nonce_.reset();
        if (!matches || !alive) return errorReply(403, "başlatma anahtarı geçersiz ya da kullanılmış");
        // The page that traded before this one loses the session.
        secret_ = *secret;
    }
    lastContact_.store(ticksNow());
    Json answer = Json::object();
    answer["secret"] = std::move(*secret);
    answer["frame"] = captionButtons_ == CaptionButtons::Native ? "native" : "page";
    return jsonReply(200, answer);
}

Reply Bridge::callOperation(const Request& request, std::string_view operation) {
    if (!originMatches(request)) return errorReply(403, "isteğin kaynağı tanınmadı");
    const auto presented = singleHeader(request, kSessionHeader);
    {
        const std::lock_guard lock(sessionMu_);
        if (!presented || secret_.empty() || !constantTimeEqual(*presented, secret_)) {
            return errorReply(401, "oturum anahtarı geçersiz");
        }
    }
    const auto contentType = singleHeader(request, "Content-Type");
    if (!contentType || !isJsonContentType(*contentType)) return errorReply(415, "istek gövdesi JSON olmalı");
    if (request.body.size() > kMaxBodyBytes) return errorReply(413, "istek gövdesi 1 MiB sınırını aşıyor");
    if (!dispatcher_.contains(operation)) return errorReply(404, "bilinmeyen işlem: " + quoted(operation));

    const auto params = parseJson(request.body);
    if (!params) return errorReply(400, "istek gövdesi geçerli JSON değil: " + params.error().text());
    if (!params->is_array()) return errorReply(400, "işlemin bağımsız değişkenleri bir JSON dizisi olmalı");

    lastContact_.store(ticksNow());
    dispatched_.fetch_add(1);
    const Result<Json> outcome = dispatcher_.call(operation, *params);
    Json body = Json::object();
    if (outcome) {
        body["result"] = *outcome;
    } else {
        body["error"] = outcome.error().text();
    }
    // The request was sound, whatever the operation made of it: refusals are
    // the 4xx answers above, an operation's failure is its Turkish text.
    return jsonReply(200, body);
}

}  // namespace tidora::bridge
