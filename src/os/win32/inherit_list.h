#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "common/error.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_text.h"

namespace tidora::os::win32 {

// A thread-attribute list that lets a child inherit exactly the given
// handles and nothing else the process happens to hold inheritable. It owns
// the memory the list lives in and a copy of the handle values, which the
// list points to until CreateProcessW has run; the handles themselves stay
// with their owners, who must keep them open until the child has started.
class InheritOnly {
public:
    static Result<InheritOnly> create(std::span<const HANDLE> handles) {
        InheritOnly made;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, /*dwAttributeCount*/ 1, /*dwFlags*/ 0, &size);
        made.memory_.resize(size);
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(made.memory_.data());
        if (made.memory_.empty() || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return std::unexpected(lastError("InitializeProcThreadAttributeList"));
        }
        made.attributes_ = OwnedAttributeList(list);
        made.handles_.assign(handles.begin(), handles.end());
        ::UpdateProcThreadAttribute(list, /*dwFlags*/ 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, made.handles_.data(),
                                    made.handles_.size() * sizeof(HANDLE), /*lpPreviousValue*/ nullptr,
                                    /*lpReturnSize*/ nullptr);
        return made;
    }

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return attributes_.get(); }

private:
    InheritOnly() = default;

    // Declared in this order so that the list is deleted before the memory
    // and the values it refers to are freed.
    std::vector<std::byte> memory_;
    std::vector<HANDLE> handles_;
    OwnedAttributeList attributes_;
};

}  // namespace tidora::os::win32
