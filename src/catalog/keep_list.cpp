#include "catalog/keep_list.h"

#include <algorithm>

#include "common/case_folding.h"
#include "common/glob_match.h"
#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

// Whether folded path is folded root or lies below it; both cleaned.
bool foldedWithin(std::string_view path, std::string_view root) {
    if (!path.starts_with(root)) return false;
    if (path.size() == root.size()) return true;
    return winpath::isSeparator(root.back()) || path[root.size()] == winpath::kSeparator;
}

bool foldedStrictlyWithin(std::string_view path, std::string_view root) {
    return path.size() != root.size() && foldedWithin(path, root);
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A full Windows path of a folder: a drive or a share, never the device
// namespace, never relative to a current folder.
bool fullFolderPath(std::string_view path) {
    const winpath::PathKind kind = winpath::pathKind(path);
    if (kind != winpath::PathKind::Drive && kind != winpath::PathKind::Share) return false;
    if (!winpath::isAbsolute(path) || winpath::leadsToDevicePath(path)) return false;
    // "C:" alone is the current folder of drive C, not its root.
    return kind != winpath::PathKind::Drive || path.size() >= 3;
}

bool validRuleKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The spellings of a cleaned folder: itself and, when it exists and a link
// lies on the way, the folder the links lead to.
std::vector<std::string> spellings(const os::FileSystem& fs, const std::string& folder) {
    std::vector<std::string> forms{folder};
    if (const auto resolved = fs.resolveLinks(folder); resolved) {
        const std::string cleaned = winpath::clean(*resolved);
        if (!winpath::samePath(cleaned, folder) && fullFolderPath(cleaned)) forms.push_back(cleaned);
    }
    return forms;
}

}  // namespace

Result<KeepEntry> normalizeKeepEntry(const KeepEntry& entry) {
    const std::string value = trimSpace(entry.value);
    if (entry.kind == KeepKind::Unset) {
        return fail("koruma listesi öğesinin türü eksik: \"folder\", \"files\" ya da \"rule\" olmalı");
    }
    if (value.empty()) return fail("koruma listesi öğesi boş olamaz");
    if (value.size() > kMaxKeepEntryLength) return fail("koruma listesi öğesi çok uzun");
    if (hasControlCharacter(value)) return fail("koruma listesi öğesinde denetim karakteri olamaz");
    switch (entry.kind) {
        case KeepKind::Folder: {
            if (!fullFolderPath(value)) {
                return fail("korunacak klasör tam bir Windows yolu olmalı (örneğin C:\\Users\\Ad\\Projeler): " + value);
            }
            return KeepEntry{KeepKind::Folder, winpath::clean(value)};
        }
        case KeepKind::Files: {
            const std::size_t cut = value.find_last_of("\\/");
            const std::string name = cut == std::string::npos ? value : value.substr(cut + 1);
            if (name.empty() || name == "." || name == "..") {
                return fail("dosya deseni bir dosya adıyla bitmeli (örneğin *.psd): " + value);
            }
            if (!globMatch(name, "").has_value()) return fail("dosya deseni geçersiz: " + value);
            if (cut == std::string::npos) return KeepEntry{KeepKind::Files, name};
            const std::string folder = value.substr(0, cut + 1);
            if (hasGlobMeta(folder)) {
                return fail("dosya deseninde joker karakterler yalnızca dosya adında olabilir: " + value);
            }
            if (!fullFolderPath(folder)) {
                return fail("dosya deseninin klasörü tam bir Windows yolu olmalı (örneğin C:\\Projeler\\*.log): " +
                            value);
            }
            return KeepEntry{KeepKind::Files, winpath::join({winpath::clean(folder), name})};
        }
        case KeepKind::Rule:
            if (!validRuleKey(value)) return fail("kural anahtarı geçersiz: " + value);
            return KeepEntry{KeepKind::Rule, value};
        case KeepKind::Unset: break;
    }
    return fail("koruma listesi öğesinin türü bilinmiyor");
}

std::string keepReason(const KeepEntry& entry) {
    switch (entry.kind) {
        case KeepKind::Folder: return "Koruma listesindeki klasör: " + entry.value;
        case KeepKind::Files: return "Koruma listesindeki dosya deseni: " + entry.value;
        case KeepKind::Rule: return "Koruma listesindeki kural: " + entry.value;
        case KeepKind::Unset: break;
    }
    return "Koruma listesinde";
}

std::shared_ptr<const KeepList> KeepList::build(const os::FileSystem& fs, const std::vector<KeepEntry>& entries) {
    auto list = std::make_shared<KeepList>();
    for (const KeepEntry& given : entries) {
        const auto entry = normalizeKeepEntry(given);
        if (!entry) continue;
        const bool seen = std::any_of(list->entries_.begin(), list->entries_.end(), [&](const KeepEntry& known) {
            return known.kind == entry->kind &&
                   (entry->kind == KeepKind::Rule ? known.value == entry->value : equalFold(known.value, entry->value));
        });
        if (seen) continue;
        list->entries_.push_back(*entry);
        const std::string reason = keepReason(*entry);
        if (entry->kind == KeepKind::Folder) {
            for (std::string& form : spellings(fs, entry->value)) {
                std::string folded = foldCase(form);
                list->folders_.push_back(Folder{std::move(form), std::move(folded), reason});
            }
        } else if (entry->kind == KeepKind::Files) {
            Pattern pattern;
            pattern.reason = reason;
            const std::size_t cut = entry->value.find_last_of('\\');
            pattern.foldedName = foldCase(cut == std::string::npos ? entry->value : entry->value.substr(cut + 1));
            if (cut != std::string::npos) {
                for (std::string& form : spellings(fs, winpath::dir(entry->value))) {
                    std::string folded = foldCase(form);
                    pattern.folders.push_back(Folder{std::move(form), std::move(folded), reason});
                }
            }
            list->patterns_.push_back(std::move(pattern));
        }
    }
    return list;
}

std::optional<std::string> KeepList::ruleReason(std::string_view ruleKey) const {
    for (const KeepEntry& entry : entries_) {
        if (entry.kind == KeepKind::Rule && entry.value == ruleKey) return keepReason(entry);
    }
    return std::nullopt;
}

std::optional<std::string> KeepList::folderReason(std::string_view path) const {
    if (folders_.empty()) return std::nullopt;
    const std::string folded = foldCase(winpath::clean(path));
    for (const Folder& folder : folders_) {
        if (foldedWithin(folded, folder.folded)) return folder.reason;
    }
    return std::nullopt;
}

std::optional<std::string> KeepList::reasonInside(std::string_view path) const {
    const std::string folded = foldCase(winpath::clean(path));
    for (const Folder& folder : folders_) {
        if (foldedStrictlyWithin(folder.folded, folded)) return folder.reason;
    }
    for (const Pattern& pattern : patterns_) {
        for (const Folder& folder : pattern.folders) {
            if (foldedStrictlyWithin(folder.folded, folded)) return pattern.reason;
        }
    }
    return std::nullopt;
}

KeepScope KeepList::scope(const os::FileSystem& fs, std::string_view root) const {
    KeepScope scope;
    if (folders_.empty() && patterns_.empty()) return scope;
    // The walk spells every path below root as root does; a folder known
    // only below the root's resolved spelling is spelled again below root.
    const std::string lexical = winpath::clean(root);
    std::vector<std::pair<std::string, std::string>> roots{{lexical, foldCase(lexical)}};
    if (const auto resolved = fs.resolveLinks(lexical); resolved) {
        const std::string cleaned = winpath::clean(*resolved);
        if (!winpath::samePath(cleaned, lexical)) roots.emplace_back(cleaned, foldCase(cleaned));
    }
    // Where folder lies relative to the root: covering it (nullopt), below
    // it (its path in the walk's spelling), or apart (empty).
    const auto place = [&](const Folder& folder) -> std::optional<std::string> {
        for (const auto& [path, folded] : roots) {
            if (foldedWithin(folded, folder.folded)) return std::nullopt;
        }
        for (const auto& [path, folded] : roots) {
            if (!foldedStrictlyWithin(folder.folded, folded)) continue;
            const auto rel = winpath::relative(path, folder.path);
            if (rel) return winpath::join({lexical, *rel});
        }
        return std::string();
    };
    for (const Folder& folder : folders_) {
        const auto where = place(folder);
        if (!where) {
            if (!scope.rootReason_) scope.rootReason_ = folder.reason;
            continue;
        }
        if (where->empty()) continue;
        std::string folded = foldCase(*where);
        if (std::find(scope.insideFolded_.begin(), scope.insideFolded_.end(), folded) != scope.insideFolded_.end()) {
            continue;
        }
        scope.inside_.push_back({*where, folder.reason});
        scope.insideFolded_.push_back(std::move(folded));
    }
    // A kept folder inside another is already passed by with it.
    std::vector<KeepScope::Inside> outer;
    std::vector<std::string> outerFolded;
    for (std::size_t i = 0; i < scope.inside_.size(); ++i) {
        const bool covered = std::any_of(scope.insideFolded_.begin(), scope.insideFolded_.end(), [&](const std::string& other) {
            return foldedStrictlyWithin(scope.insideFolded_[i], other);
        });
        if (covered) continue;
        outer.push_back(scope.inside_[i]);
        outerFolded.push_back(scope.insideFolded_[i]);
    }
    scope.inside_ = std::move(outer);
    scope.insideFolded_ = std::move(outerFolded);
    for (const Pattern& pattern : patterns_) {
        KeepScope::Pattern applied{{}, pattern.foldedName, pattern.reason};
        bool applies = pattern.folders.empty();
        for (const Folder& folder : pattern.folders) {
            const auto where = place(folder);
            if (!where) {
                // Every folder below the root.
                applied.foldedFolders.clear();
                applies = true;
                break;
            }
            if (where->empty()) continue;
            applied.foldedFolders.push_back(foldCase(*where));
            applies = true;
        }
        if (applies) scope.patterns_.push_back(std::move(applied));
    }
    return scope;
}

bool KeepScope::keepsFolder(std::string_view path) const {
    if (inside_.empty()) return false;
    const std::string folded = foldCase(path);
    return std::find(insideFolded_.begin(), insideFolded_.end(), folded) != insideFolded_.end();
}

const std::string* KeepScope::fileReason(std::string_view folder, std::string_view name) const {
    std::string foldedFolder;
    if (!inside_.empty()) {
        foldedFolder = foldCase(folder);
        const std::string foldedPath = winpath::join({foldedFolder, foldCase(name)});
        for (std::size_t i = 0; i < inside_.size(); ++i) {
            if (insideFolded_[i] == foldedPath) return &inside_[i].reason;
        }
    }
    if (patterns_.empty()) return nullptr;
    const std::string foldedName = foldCase(name);
    for (const Pattern& pattern : patterns_) {
        if (!globMatch(pattern.foldedName, foldedName).value_or(false)) continue;
        if (pattern.foldedFolders.empty()) return &pattern.reason;
        if (foldedFolder.empty()) foldedFolder = foldCase(folder);
        for (const std::string& kept : pattern.foldedFolders) {
            if (foldedWithin(foldedFolder, kept)) return &pattern.reason;
        }
    }
    return nullptr;
}

std::optional<std::string> KeepScope::anyReason() const {
    if (rootReason_) return rootReason_;
    if (!inside_.empty()) return inside_.front().reason;
    if (!patterns_.empty()) return patterns_.front().reason;
    return std::nullopt;
}

std::optional<std::string> wholeTargetKeptReason(const os::FileSystem& fs, const CleanRule& rule,
                                                 std::string_view path) {
    if (!rule.keep) return std::nullopt;
    if (auto reason = rule.keep->ruleReason(rule.key)) return reason;
    if (path.empty() || rule.handler == RuleHandler::RecycleBin) return std::nullopt;
    const KeepScope scope = rule.keep->scope(fs, path);
    if (rule.handler == RuleHandler::Filesystem) return scope.rootReason();
    return scope.anyReason();
}

std::vector<CleanRule> withKeepList(std::vector<CleanRule> rules, const std::shared_ptr<const KeepList>& keep) {
    const std::shared_ptr<const KeepList> attached = keep && !keep->empty() ? keep : nullptr;
    for (CleanRule& rule : rules) rule.keep = attached;
    return rules;
}

std::shared_ptr<const KeepList> keepListOf(const std::vector<CleanRule>& rules) {
    return rules.empty() ? nullptr : rules.front().keep;
}

}  // namespace tidora
