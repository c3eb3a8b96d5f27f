#include "os/win32/win32_task_scheduler.h"

#include <windows.h>
#include <oleauto.h>
#include <taskschd.h>

#include <string>

#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

// One owner of a COM interface pointer: released with the object.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// One owner of a BSTR.
class OwnedBstr {
public:
    explicit OwnedBstr(const std::wstring& text) : bstr_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { ::SysFreeString(bstr_); }
    BSTR get() const { return bstr_; }

private:
    BSTR bstr_;
};

// COM for the calling thread while the object lives; a thread that already
// has COM in another model keeps it and is not uninitialized here.
class ComApartment {
public:
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

Error comError(HRESULT result, std::string_view call) { return win32::systemError(static_cast<DWORD>(result), call); }

bool isNotFound(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

Status connect(ComPtr<ITaskService>& service) {
    HRESULT result = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                        reinterpret_cast<void**>(service.out()));
    if (FAILED(result)) return std::unexpected(comError(result, "CoCreateInstance(TaskScheduler)"));
    VARIANT empty;
    ::VariantInit(&empty);
    // Empty server, user, domain and password: this machine, the caller.
    result = service->Connect(empty, empty, empty, empty);
    if (FAILED(result)) return std::unexpected(comError(result, "ITaskService::Connect"));
    return {};
}

// The Task Scheduler's root folder, through a service connected for the
// caller; service keeps the connection for as long as root is used.
Status openRootFolder(ComPtr<ITaskService>& service, ComPtr<ITaskFolder>& root) {
    if (auto connected = connect(service); !connected) return connected;
    const OwnedBstr rootPath(L"\\");
    const HRESULT result = service->GetFolder(rootPath.get(), root.out());
    if (FAILED(result)) return std::unexpected(comError(result, "ITaskService::GetFolder"));
    return {};
}

}  // namespace

Status Win32TaskScheduler::registerTask(std::string_view folder, std::string_view name,
                                        std::string_view definitionXml) const {
    const auto folderPath = win32::wide(folder);
    const auto taskName = win32::wide(name);
    const auto xml = win32::wide(definitionXml);
    if (!folderPath || !taskName || !xml) return fail("görev adı veya tanımı UTF-16'ya çevrilemedi");
    const ComApartment apartment;
    if (!apartment.usable()) return std::unexpected(comError(apartment.result(), "CoInitializeEx"));
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> root;
    if (auto opened = openRootFolder(service, root); !opened) return opened;
    const OwnedBstr productPath(*folderPath);
    ComPtr<ITaskFolder> product;
    HRESULT result = root->GetFolder(productPath.get(), product.out());
    if (isNotFound(result)) {
        VARIANT noSddl;
        ::VariantInit(&noSddl);
        result = root->CreateFolder(productPath.get(), noSddl, product.out());
        if (FAILED(result)) return std::unexpected(comError(result, "ITaskFolder::CreateFolder"));
    } else if (FAILED(result)) {
        return std::unexpected(comError(result, "ITaskFolder::GetFolder"));
    }
    const OwnedBstr taskPath(*taskName);
    const OwnedBstr definition(*xml);
    VARIANT noUser;
    VARIANT noPassword;
    VARIANT noSddl;
    ::VariantInit(&noUser);
    ::VariantInit(&noPassword);
    ::VariantInit(&noSddl);
    ComPtr<IRegisteredTask> registered;
    // The current user, the token of the logon session, no password kept.
    result = product->RegisterTask(taskPath.get(), definition.get(), TASK_CREATE_OR_UPDATE, noUser, noPassword,
                                   TASK_LOGON_INTERACTIVE_TOKEN, noSddl, registered.out());
    if (FAILED(result)) return std::unexpected(comError(result, "ITaskFolder::RegisterTask"));
    return {};
}

Status Win32TaskScheduler::deleteTask(std::string_view folder, std::string_view name) const {
    const auto folderPath = win32::wide(folder);
    const auto taskName = win32::wide(name);
    if (!folderPath || !taskName) return fail("görev adı UTF-16'ya çevrilemedi");
    const ComApartment apartment;
    if (!apartment.usable()) return std::unexpected(comError(apartment.result(), "CoInitializeEx"));
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> root;
    if (auto opened = openRootFolder(service, root); !opened) return opened;
    const OwnedBstr productPath(*folderPath);
    ComPtr<ITaskFolder> product;
    HRESULT result = root->GetFolder(productPath.get(), product.out());
    if (isNotFound(result)) return {};
    if (FAILED(result)) return std::unexpected(comError(result, "ITaskFolder::GetFolder"));
    const OwnedBstr taskPath(*taskName);
    result = product->DeleteTask(taskPath.get(), 0);
    if (FAILED(result) && !isNotFound(result)) return std::unexpected(comError(result, "ITaskFolder::DeleteTask"));
    // The folder goes only when nothing else is left in it: the Task
    // Scheduler refuses to delete a folder that holds a task or a folder, and
    // a folder that stays is no failure of the task's deletion.
    (void)root->DeleteFolder(productPath.get(), 0);
    return {};
}

}  // namespace tidora::os
