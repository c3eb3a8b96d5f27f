#include "package/manifest_json.h"

#include <tuple>
#include <type_traits>

#include "common/case_folding.h"
#include "common/json.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/utf.h"
#include "common/windows_path.h"

namespace tidora::package {
namespace {

template <class Record, class T>
struct Field {
    const char* key;
    T Record::*member;
};

template <class Record, class T>
constexpr Field<Record, T> field(const char* key, T Record::*member) {
    return {key, member};
}

template <class Record>
struct Layout;

template <>
struct Layout<Footer> {
    static constexpr auto fields =
        std::make_tuple(field("version", &Footer::Version), field("package_size", &Footer::PackageSize),
                        field("package_sha256", &Footer::PackageSHA256));
};

template <>
struct Layout<ProductInfo> {
    static constexpr auto fields = std::make_tuple(
        field("name", &ProductInfo::Name), field("version", &ProductInfo::Version),
        field("publisher", &ProductInfo::Publisher), field("company", &ProductInfo::Company),
        field("main_exe", &ProductInfo::MainEXE));
};

template <>
struct Layout<InstallInfo> {
    static constexpr auto fields = std::make_tuple(
        field("default_dir", &InstallInfo::DefaultDir), field("require_admin", &InstallInfo::RequireAdmin),
        field("desktop_shortcut", &InstallInfo::DesktopShortcut), field("start_menu", &InstallInfo::StartMenu),
        field("run_after_install", &InstallInfo::RunAfterInstall),
        field("uninstall_file_name", &InstallInfo::UninstallFileName));
};

template <>
struct Layout<PayloadInfo> {
    static constexpr auto fields =
        std::make_tuple(field("hash_algorithm", &PayloadInfo::HashAlgorithm), field("hash", &PayloadInfo::Hash));
};

template <>
struct Layout<BrandInfo> {
    static constexpr auto fields =
        std::make_tuple(field("theme", &BrandInfo::Theme), field("license_text", &BrandInfo::LicenseText),
                        field("icon_path", &BrandInfo::IconPath));
};

template <>
struct Layout<PayloadFile> {
    static constexpr auto fields = std::make_tuple(
        field("path", &PayloadFile::Path), field("size", &PayloadFile::Size), field("sha256", &PayloadFile::SHA256));
};

template <>
struct Layout<Manifest> {
    static constexpr auto fields = std::make_tuple(
        field("schema", &Manifest::Schema), field("generated_at", &Manifest::GeneratedAt),
        field("product", &Manifest::Product), field("install", &Manifest::Install),
        field("payload", &Manifest::Payload), field("brand", &Manifest::Brand), field("files", &Manifest::Files));
};

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {};

std::string childPath(std::string_view parent, std::string_view key) {
    return parent.empty() ? std::string(key) : std::string(parent) + "." + std::string(key);
}

std::unexpected<Error> badField(std::string_view path, std::string_view detail) {
    return fail(tidora::quoted(path) + " alanı geçersiz: " + std::string(detail));
}

constexpr std::string_view kDevicePathDetail = R"(aygıt yolu (\\?\, \\.\, \??\) olamaz)";

// ---- decoding ----

// The exact key wins; otherwise the first key equal to it in letter case
// only, so "Product" and "PRODUCT" still fill the product.
const Json* findKey(const Json& object, std::string_view key) {
    if (const auto exact = object.find(std::string(key)); exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (equalFold(it.key(), key)) return &it.value();
    }
    return nullptr;
}

template <class T>
Status decodeValue(const Json& value, std::string_view path, T& out);

template <class Record>
Status decodeObject(const Json& value, std::string_view path, Record& out) {
    if (!value.is_object()) {
        return path.empty() ? fail("JSON nesnesi bekleniyordu") : badField(path, "nesne bekleniyordu");
    }
    Status status;
    // The first bad field ends the decoding and is the one reported.
    std::apply(
        [&](const auto&... each) {
            (void)(static_cast<bool>(status = [&]() -> Status {
                 const Json* found = findKey(value, each.key);
                 if (found == nullptr || found->is_null()) return {};
                 return decodeValue(*found, childPath(path, each.key), out.*(each.member));
             }()) &&
             ...);
        },
        Layout<Record>::fields);
    return status;
}

template <class T>
Status decodeValue(const Json& value, std::string_view path, T& out) {
    if constexpr (IsList<T>::value) {
        if (!value.is_array()) return badField(path, "liste bekleniyordu");
        using Item = std::decay_t<decltype(std::declval<T>()[0])>;
        std::vector<Item> items;
        items.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            Item item{};
            const Json& element = value[index];
            if (!element.is_null()) {
                const std::string itemPath = std::string(path) + "[" + std::to_string(index) + "]";
                if (auto status = decodeValue(element, itemPath, item); !status) return status;
            }
            items.push_back(std::move(item));
        }
        out = T(std::move(items));
        return {};
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return badField(path, "metin bekleniyordu");
        out = value.template get_ref<const std::string&>();
        return {};
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        const auto number = readInt64(value);
        if (!number) {
            return badField(path, number.error() == JsonIntegerFault::NotAnInteger ? "tam sayı bekleniyordu"
                                                                                  : "tam sayı aralığın dışında");
        }
        out = *number;
        return {};
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return badField(path, "true ya da false bekleniyordu");
        out = value.template get<bool>();
        return {};
    } else {
        return decodeObject(value, path, out);
    }
}

template <class Record>
Result<Record> decodeJson(std::string_view text, std::string_view sentence) {
    auto json = parseJson(text);
    if (!json) return failWrapped(sentence, json.error());
    Record record{};
    if (auto status = decodeObject(*json, "", record); !status) return failWrapped(sentence, status.error());
    return record;
}

// ---- encoding ----

template <class T>
Result<Json> encodeValue(const T& value, std::string_view path) {
    if constexpr (IsList<T>::value) {
        if (!value.isSet()) return Json(nullptr);
        Json array = Json::array();
        for (std::size_t index = 0; index < value.size(); ++index) {
            auto item = encodeValue(value[index], std::string(path) + "[" + std::to_string(index) + "]");
            if (!item) return item;
            array.push_back(std::move(*item));
        }
        return array;
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Replacing bad bytes would change the record behind the user's back.
        if (!utf::isValid(value)) return std::unexpected(Error(tidora::quoted(path) + " alanı geçerli UTF-8 değil"));
        return Json(value);
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>) {
        return Json(value);
    } else {
        Json object = Json::object();
        Status status;
        std::apply(
            [&](const auto&... each) {
                (void)(static_cast<bool>(status = [&]() -> Status {
                     auto encoded = encodeValue(value.*(each.member), childPath(path, each.key));
                     if (!encoded) return std::unexpected(encoded.error());
                     object[each.key] = std::move(*encoded);
                     return {};
                 }()) &&
                 ...);
            },
            Layout<T>::fields);
        if (!status) return std::unexpected(status.error());
        return object;
    }
}

template <class Record>
Result<std::string> encodeJson(const Record& record, int indent, std::string_view sentence) {
    auto json = encodeValue(record, "");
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
