// Writes the fuzzers' starting inputs into the folder given: a small valid
// archive, a valid installer file carrying it, its manifest text, and
// line-mode requests for the operations of the line-mode target.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include "common/json.h"
#include "common/sha256.h"
#include "package/manifest_json.h"
#include "tools/zip_writer.h"

// Builds the package seeds from the inside out, since each layer holds the size or digest of the
// one before: program, manifest, archive, footer, installer. The seeds after those are fixed texts
// written as they stand. A wrong argument count exits with 2, a refused archive member with 1.
int main(int argc, char** argv) {
    using namespace tidora;
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // Makes missing parent folders too and accepts a folder that already exists, so a second run
    // writes over the seeds of the first.
    std::filesystem::create_directories(folder);

    // These 10 bytes are used twice, for the size and digest in the manifest and for the archive
    // member itself. Both must come from this one string, or the manifest would describe a file
    // the archive does not hold.
    const std::string program = "MZ program";
    package::Manifest manifest;
    manifest.Schema = std::string(package::SchemaV1);
    manifest.GeneratedAt = "2025-03-14T09:26:53+03:00";
    // The brace lists fill the fields in the order the struct declares them. Swapping two text
    // fields there would still compile and put these values in the wrong places.
    manifest.Product = {"Zenvora Tidora", "1.0.0", "Zenvora", "Zenvora", "ZenvoraTidora.exe"};
    manifest.Install = {R"(C:\Program Files\Zenvora\Zenvora Tidora)", false, true, true, false, "Uninstall.exe"};
    // The same text as the license.txt member below; change both together.
    manifest.Brand.LicenseText = "Lisans";
    // The path is relative to the payload folder: the archive carries this file as
    // payload/ZenvoraTidora.exe.
    manifest.Files = {package::PayloadFile{"ZenvoraTidora.exe", static_cast<std::int64_t>(program.size()),
                                           *sha256Hex(program)}};
    // Taken over the finished file list, so any change to Files has to come before this line, and
    // the encoding below after it.
    manifest.Payload = {"sha256-tree-v1", *package::payloadTreeDigest(manifest.Files)};
    // Encoded once, so that the archive member and manifest.json hold the same bytes.
    const std::string manifestText = *package::encodeManifestJson(manifest);

    tools::ZipWriter writer;
    struct Member {
        const char* name;
        std::string_view content;
        tools::ZipMemberOptions options;
    };
    // The contents are views into manifestText and program, which must stay alive and unchanged
    // until the writer has taken them. Two members set their own options, with different values,
    // so the archive is not written with one setting throughout.
    const Member members[] = {
        {"zv-manifest.json", manifestText, {}},
        {"license.txt", "Lisans", {0, false}},
        {"Uninstall.exe", "MZ uninstall", {8, true}},
        {"payload/ZenvoraTidora.exe", program, {}},
    };
    // A seed missing a member would start every run from a broken archive.
    for (const Member& member : members) {
        // No seed file has been written at this point, so a refused member leaves no half-made set
        // behind.
        if (auto added = writer.add(member.name, member.content, member.options); !added) {
            std::cerr << "fuzz_seeds: " << member.name << ": " << added.error().text() << "\n";
            return 1;
        }
    }
    const std::string archive = *writer.finish();

    // Size and digest describe the archive alone, without the image bytes put in front of it in
    // the installer.
    const std::string footer = *package::encodeFooterJson(
        {1, static_cast<std::int64_t>(archive.size()), *sha256Hex(archive)});
    // The layout can be followed back from the end: magic, eight length bytes, footer, archive.
    // The length tells where the footer starts, and the size in the footer tells where the archive
    // starts.
    std::string installer = "MZ image" + archive + footer;
    // Writes the footer's length as eight bytes, lowest first. A footer of 300 bytes (0x12C) gives
    // 2C 01 and then six zero bytes.
    for (std::uint64_t length = footer.size(), i = 0; i < 8; ++i, length >>= 8) {
        installer += static_cast<char>(length & 0xFF);
    }
    installer += package::kPackageMagic;

    // Binary mode matters in all these writes: text mode on Windows would put a carriage return
    // before each newline byte, and sizes and digests would no longer fit. Each temporary stream
    // closes its file at the end of its statement.
    std::ofstream(folder / "archive.zip", std::ios::binary) << archive;
    std::ofstream(folder / "installer.exe", std::ios::binary) << installer;
    // The package target also hands its input straight to the manifest and footer decoders, so
    // both texts are seeds on their own.
    std::ofstream(folder / "manifest.json", std::ios::binary) << manifestText;
    std::ofstream(folder / "footer.json", std::ios::binary) << footer;

    // Paths for the lexicon: a root, a zero byte, a path below it.
    using namespace std::string_view_literals;
    // The sv suffix keeps the length past the zero byte, where a plain C string would end. The
    // zero stands in an ordinary literal because a raw one would keep the backslash and the 0 as
    // two characters. The first path climbs two folders out of its root to C:\Windows\System32;
    // the last leaves C:\a and comes back, as A and a match when case is folded.
    const std::string_view paths[] = {
        R"(C:\Users\A)" "\0" R"(..\..\Windows\System32)"sv,
        R"(\\host\share\dir)" "\0" R"(x\..\..\other)"sv,
        R"(\\?\UNC\host\share\a)" "\0" R"(..\b)"sv,
        R"(\x\y)" "\0" R"(..\..\??\C:\Windows)"sv,
        R"(\\.\C:\a\b)" "\0" R"(/c/../../d)"sv,
        R"(C:\a)" "\0" R"(..\A\b)"sv,
    };
    // Numbered from 0, unlike the lists below, which start at 1.
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        std::ofstream(folder / ("path-" + std::to_string(i)), std::ios::binary) << paths[i];
    }

    // The ids are of several JSON kinds because the target compares the id in the answer with the
    // one sent. The fourth request counts two keys with a limit of -7: the remainder keeps its
    // sign, so the result is 2 - 7 = -5. The last one nests lists where Count takes a list of
    // texts.
    const char* const requests[] = {
        R"({"id":1,"method":"None","params":[]})",
        R"({"id":"a","method":"Number","params":[42]})",
        R"({"id":[1,{"k":null}],"method":"Text","params":["metin \"tırnaklı\" \u00e7"]})",
        R"({"id":3,"method":"Count","params":[["user_temp","thumbnail_cache"],-7]})",
        R"({"id":4,"method":"EchoRequest","params":[{"ruleKeys":["user_temp"],"quarantine":true,"planId":"plan-1"}]})",
        R"({"id":5,"method":"EchoAppData","params":[{"inventoryId":"inv","itemIds":["x"]},"y"]})",
        R"({"id":6,"method":"Throws"})",
        R"({"id":7.5,"method":"Count","params":[[[[["a"]]]],1e3]})",
    };
    int index = 0;
    for (const char* request : requests) {
        // Written as a C string, up to its first zero byte. A seed that holds one needs a
        // string_view, like the paths above.
        std::ofstream(folder / ("request-" + std::to_string(++index) + ".json"), std::ios::binary) << request;
    }
    // Nested right up to the limit of what line mode reads.
    std::ofstream(folder / "request-deep.json", std::ios::binary)
        << R"({"id":9,"method":"Count","params":[)" << std::string(kMaxJsonDepth - 2, '[')
        << std::string(kMaxJsonDepth - 2, ']') << ",1]}";

    // The elevated worker's messages, each as a bare text and as a frame.
    const std::string_view messages[] = {
        R"({"token":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})",
        R"({"request":{"ruleKeys":["windows_temp"],"restorePoint":false,"flushDns":false,"storeCache":false,)"
        R"("dism":true,"quarantine":false,"allowElevation":true,"planId":"plan-1"}})",
        R"({"result":{"deletedFiles":2,"freedBytes":1500,"quarantinedBytes":0,"failed":0,"ok":true,"partial":false,)"
        R"("warnings":null,"actions":[{"name":"Windows geçici dosyaları","ok":true,"message":"2 dosya","deletedFiles":2,)"
        R"("freedBytes":1500,"quarantinedBytes":0,"failed":0,"status":"completed","requiresAdmin":true,)"
        R"("reversible":false,"rollbackId":"","skipped":false}],"rollbackId":"","rollbackReady":false}})",
        R"({"result":{},"error":"yönetici yetkisi için kullanıcı izni bulunmuyor"})",
    };
    index = 0;
    for (const std::string_view message : messages) {
        // Raised once, on its own line, because two file names in this pass share the number.
        ++index;
        std::ofstream(folder / ("elevated-" + std::to_string(index) + ".json"), std::ios::binary) << message;
        std::string frame;
        // Four length bytes, lowest first, then the message. The first message has 76 bytes, so
        // its frame starts 4C 00 00 00. The size counts bytes, so a Turkish letter stored as UTF-8
        // counts as two.
        for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((message.size() >> shift) & 0xFF));
        frame += message;
        std::ofstream(folder / ("elevated-frame-" + std::to_string(index)), std::ios::binary) << frame;
    }
    // Settings files: each kind of keep entry, and one the worker receives.
    const char* const settingsFiles[] = {
        R"({"version":1,"keep":[]})",
        R"({"version":1,"keep":[{"kind":"folder","value":"C:\\Users\\A\\Projeler"},)"
        R"({"kind":"files","value":"*.psd"},{"kind":"files","value":"D:/Work/./logs/[a-c]*.log"},)"
        R"({"kind":"rule","value":"npm_cache"}]})",
        R"({"request":{"ruleKeys":["windows_temp"]},"keep":[{"kind":"folder","value":"\\\\host\\share\\x"}]})",
        // Retention, its notice, the low free space threshold and the category minimums.
        R"({"version":1,"keep":[],"quarantineRetentionDays":30,"retentionNoticeAt":"2025-03-14T09:26:53+03:00",)"
        R"("quarantineLowSpaceGigabytes":20,"categoryMinimumAges":[{"category":"Sistem","days":3},)"
        R"({"category":"Geliştirici","days":14}]})",
        R"({"version":1,"quarantineRetentionDays":0,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0})",
        R"({"version":1,"retentionNoticeAt":"2025-03-14T06:26:53Z","categoryMinimumAges":[]})",
        R"({"version":1,"categoryMinimumAges":[{"category":"Tarayıcı","days":3650}]})",
        R"({"version":1,"keep":[],"quarantineRetentionDays":30,"schedule":{"frequency":"weekly","whenLowSpace":true,)"
        R"("lowSpaceThresholdMiB":2048,"ruleKeys":["user_temp","npm_cache"]}})",
        R"({"version":1,"keep":[],"schedule":{"frequency":"monthly","ruleKeys":["user_temp","user_temp"],"x":1}})",
    };
    index = 0;
    // The last two texts carry a schedule: an ordinary one, and one with a repeated rule key and
    // an extra key.
    for (const char* settings : settingsFiles) {
        std::ofstream(folder / ("settings-" + std::to_string(++index) + ".json"), std::ios::binary) << settings;
    }
    // A self-updating installer's list of packages.
    const char* const releaseLists[] = {
        "\xEF\xBB\xBF" "0123456789abcdef0123456789abcdef01234567 Chatty-1.2.3-full.nupkg 1024\r\n"
        "89abcdef0123456789abcdef0123456789abcdef Chatty-1.2.4-beta1-delta.nupkg 12\n",
        "0123456789abcdef0123456789abcdef01234567 App-1.0-full.nupkg\n",
    };
    index = 0;
    // The first list opens with a UTF-8 byte order mark and mixes both line endings; the second
    // has no size column. The mark is a literal of its own because a hex escape takes in every hex
    // digit that follows, and the digest would run into it.
    for (const char* list : releaseLists) {
        std::ofstream(folder / ("releases-" + std::to_string(++index)), std::ios::binary) << list;
    }
    // Steam's lists of game libraries, as today's Steam and an older one write them.
    const char* const steamLists[] = {
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n"
        "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"730\"\t\t\"35441236711\"\n\t\t}\n\t}\n"
        "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t}\n}\n",
        "\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\t\"1718000000\"\r\n\t\"1\"\t\t\"E:\\\\Games\"\r\n}\r\n",
    };
    index = 0;
    // The newer form has a block per library, the older one gives the folder directly. Doubled
    // backslashes stay doubled in the file, as the format escapes them. The older text has 10
    // quotes, so the target allows at most 5 folders from it.
    for (const char* list : steamLists) {
        std::ofstream(folder / ("steam-libraries-" + std::to_string(++index) + ".vdf"), std::ios::binary) << list;
    }
    // Browsers' "Local State", for the names of their profiles.
    const char* const localStates[] = {
        R"({"browser":{"enabled_labs_experiments":[]},"profile":{"info_cache":{"Default":{"name":"Kişisel",)"
        R"("avatar_icon":"chrome://theme/IDR_PROFILE_AVATAR_26"},"Profile 2":{"name":"İş"}},"last_used":"Default"}})",
        R"({"profile":{"info_cache":{"Default":{"name":"Ben"},"Profile 1":{"name":"Ben"},"Guest Profile":{"name":" \u0007x "}}}})",
    };
    index = 0;
    for (const char* state : localStates) {
        std::ofstream(folder / ("local-state-" + std::to_string(++index) + ".json"), std::ios::binary) << state;
    }
    // Package lists as the package query prints them.
    const char* const packageLists[] = {
        R"([{"Name":"Microsoft.WindowsTerminal","Publisher":"CN=Microsoft Corporation","PackageFamilyName":"Microsoft.WindowsTerminal_8wekyb3d8bbwe","InstallLocation":"C:\\Program Files\\WindowsApps\\T","Version":"1.18.0.0"}])",
        R"([{"name":"a","PUBLISHER":null,"packagefamilyname":"a_1","Extra":[1,{"x":2}]},null,{}])",
        "null",
        "[]",
    };
    index = 0;
    // The second list varies the letter case of its keys and holds a null publisher, an extra key,
    // a null element and an empty object.
    for (const char* list : packageLists) {
        std::ofstream(folder / ("packages-" + std::to_string(++index) + ".json"), std::ios::binary) << list;
    }
    return 0;
}
