// A Windows handle that is closed when it goes out of scope. Null means none; the
// API's other "no handle", INVALID_HANDLE_VALUE, is never closed either.
#pragma once

#include <windows.h>

#include <memory>

namespace host {

struct HandleCloser {
    void operator()(void* handle) const
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The handle a call returned, with INVALID_HANDLE_VALUE made null, so that `!handle` tests for both.
inline Handle ownHandle(HANDLE handle)
{
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace host
