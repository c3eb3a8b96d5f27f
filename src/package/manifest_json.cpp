#include "package/manifest_json.h"

#include "common/json.h"
#include "common/record_codec.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/utf.h"
#include "common/windows_path.h"

namespace tidora::package {
namespace {

// Lenient on keys: a key of another letter case still fills its field,
// unknown keys are read past, and a null element of a list is an element
// with every field empty.
constexpr RecordOptions kManifestOptions{
    .unknownKeys = UnknownKeys::Ignore, .keyCase = KeyCase::Folded, .nullItems = NullItems::AsDefault};

std::unexpected<Error> badField(std::string_view path, std::string_view detail) {
    return fail(tidora::quoted(path) + " alanı geçersiz: " + std::string(detail));
}

constexpr std::string_view kDevicePathDetail = R"(aygıt yolu (\\?\, \\.\, \??\) olamaz)";

// A fault names the whole path to the value ("files[0].size") and what it
// should have been.
Error faultError(const RecordFault& fault) {
    if (fault.path.empty()) return Error("JSON nesnesi bekleniyordu");
    std::string_view detail;
    switch (fault.kind) {
        case RecordFault::Kind::NotList: detail = "liste bekleniyordu"; break;
        case RecordFault::Kind::NotText:
        case RecordFault::Kind::UnknownText: detail = "metin bekleniyordu"; break;
        case RecordFault::Kind::NotInteger:
            detail = fault.integer == JsonIntegerFault::NotAnInteger ? "tam sayı bekleniyordu" : "tam sayı aralığın dışında";
            break;
        case RecordFault::Kind::NotFlag: detail = "true ya da false bekleniyordu"; break;
        case RecordFault::Kind::NotObject:
        case RecordFault::Kind::UnknownKey: detail = "nesne bekleniyordu"; break;
    }
    return badField(recordFaultPath(fault), detail).error();
}

template <class Record>
Result<Record> decodeJson(std::string_view text, std::string_view sentence) {
    auto json = parseJson(text);
    if (!json) return failWrapped(sentence, json.error());
    auto record = readRecordJson<Record>(*json, kManifestOptions);
    if (!record) return failWrapped(sentence, faultError(record.error()));
    return std::move(*record);
}

template <class Record>
Result<std::string> encodeJson(const Record& record, int indent, std::string_view sentence) {
    // Replacing bad bytes would change the record behind the user's back.
    auto json = writeRecordJsonExact(record);
    if (!json) return failWrapped(sentence, json.error());
    return json->dump(indent, ' ', false, Json::error_handler_t::strict);
}

bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// The folder and file names a manifest hands to the installer and the
// uninstaller must stay in the file system: a device path ("\\?\C:\...",
// "\??\C:\...") or a rooted path that resolves to one bypasses every
// comparison with the blocked folders and the install folder.
Status refuseDevicePaths(const Manifest& manifest) {
    const std::pair<const char*, const std::string*> named[] = {
        {"install.default_dir", &manifest.Install.DefaultDir},
        {"install.uninstall_file_name", &manifest.Install.UninstallFileName},
        {"product.main_exe", &manifest.Product.MainEXE},
        {"brand.icon_path", &manifest.Brand.IconPath},
    };
    for (const auto& [key, value] : named) {
        if (winpath::leadsToDevicePath(*value)) return badField(key, kDevicePathDetail);
    }
    for (std::size_t index = 0; index < manifest.Files.size(); ++index) {
        if (winpath::leadsToDevicePath(manifest.Files[index].Path)) {
            return badField("files[" + std::to_string(index) + "].path", kDevicePathDetail);
        }
    }
    return {};
}

Result<Manifest> decodeManifestJson(std::string_view text) {
    constexpr std::string_view kSentence = "paket bildirimi çözümlenemedi";
    auto manifest = decodeJson<Manifest>(text, kSentence);
    if (!manifest) return manifest;
    if (auto status = refuseDevicePaths(*manifest); !status) return failWrapped(kSentence, status.error());
    return manifest;
}

Result<Footer> decodeFooterJson(std::string_view text) {
    return decodeJson<Footer>(text, "ZV paket footer bilgisi çözümlenemedi");
}

Result<std::string> encodeManifestJson(const Manifest& manifest) {
    return encodeJson(manifest, 2, "paket bildirimi yazılamadı");
}

Result<std::string> encodeFooterJson(const Footer& footer) {
    return encodeJson(footer, -1, "ZV paket footer bilgisi yazılamadı");
}

Result<std::string> payloadTreeDigest(const List<PayloadFile>& files) {
    constexpr std::string_view kSentence = "yük özeti hesaplanamadı";
    std::string contributions;
    for (std::size_t index = 0; index < files.size(); ++index) {
        const PayloadFile& file = files[index];
        const std::string path = "files[" + std::to_string(index) + "]";
        // A zero byte inside a path, or a digest of another shape, would let
        // two different lists share one concatenation.
        if (file.Path.find('\0') != std::string::npos) {
            return failWrapped(kSentence, Error(tidora::quoted(path + ".path") + " alanında sıfır baytı var"));
        }
        if (!isLowerHexDigest(file.SHA256)) {
            return failWrapped(kSentence,
                               Error(tidora::quoted(path + ".sha256") + " alanı 64 küçük harfli onaltılık rakam değil"));
        }
        contributions += file.Path;
        contributions += '\0';
        contributions += file.SHA256;
        contributions += '\0';
    }
    return sha256Hex(contributions);
}

}  // namespace tidora::package
