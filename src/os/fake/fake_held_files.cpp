// Holds of a file in the fake Os. The system's table of open handles is
// modelled by one table for the whole test process, so two fakes on one
// root (two processes of a test) refuse each other's holds as Windows does;
// a hold's file is a real file, deleted when the hold ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "os/fake/fake_os.h"

namespace tidora::os {
namespace {

Error holdError(int code) {
    Error::Kind kind = Error::Kind::Other;
    if (code == ENOENT || code == ENOTDIR) kind = Error::Kind::NotFound;
    if (code == EBUSY) kind = Error::Kind::InUse;
    return Error(std::strerror(code), kind);
}

// What the system knows of the holds: the held files and their notes.
struct HoldTable {
    std::mutex mu;
    std::map<std::filesystem::path, std::string> held;
};

HoldTable& holdTable() {
    static HoldTable table;
    return table;
}

class FakeHeldFile final : public HeldFile {
public:
    explicit FakeHeldFile(std::filesystem::path host) : host_(std::move(host)) {}
    ~FakeHeldFile() override {
        HoldTable& table = holdTable();
        std::lock_guard lock(table.mu);
        ::unlink(host_.c_str());
        table.held.erase(host_);
    }
    FakeHeldFile(const FakeHeldFile&) = delete;
    FakeHeldFile& operator=(const FakeHeldFile&) = delete;

private:
    std::filesystem::path host_;
};

}  // namespace

bool fakeFileHeld(const std::filesystem::path& host) {
    HoldTable& table = holdTable();
    std::lock_guard lock(table.mu);
    return table.held.contains(host);
}

Result<std::unique_ptr<HeldFile>> FakeOs::holdFile(std::string_view path, std::string_view note) const {
    const auto host = hostPath(path);
    if (!host) return host.error();
    HoldTable& table = holdTable();
    std::lock_guard lock(table.mu);
    if (table.held.contains(*host)) return std::unexpected(holdError(EBUSY));
    const int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(holdError(errno == ELOOP ? EACCES : errno));
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool written = plain && ::ftruncate(fd, 0) == 0 &&
                         ::write(fd, note.data(), note.size()) == static_cast<ssize_t>(note.size());
    ::close(fd);
    if (!plain) return std::unexpected(holdError(EACCES));
    table.held.emplace(*host, written ? std::string(note) : std::string());
    return std::make_unique<FakeHeldFile>(*host);
}

Result<std::string> FakeOs::heldFileNote(std::string_view path) const {
    const auto host = hostPath(path);
    if (!host) return host.error();
    HoldTable& table = holdTable();
    std::lock_guard lock(table.mu);
    const auto it = table.held.find(*host);
    if (it == table.held.end()) return std::unexpected(holdError(ENOENT));
    return it->second;
}

}  // namespace tidora::os
