#pragma once

#include <cstdint>

namespace kvx {

// One follow-up read the worker serves on its next cycle.
//
// `storage` identifies the binding to read by the address of its storage
// field, exactly as the binding table above this layer records it. It is only
// ever compared with the bindings' storage addresses, never dereferenced, so
// this layer needs to know nothing of the binding table or of the blocks.
struct PendingAction {
    // Mode 0: read the parameter and show it on its control, tell nobody.
    static constexpr std::int32_t kShowOnControl = 0;

    const void* storage = nullptr;
    // Any mode but kShowOnControl: read without touching the control, then
    // post WM_WORKER_EVENT with wParam = code and lParam = mode (in use: mode
    // EV_FOLLOW_UP_READ with code 10).
    std::int32_t mode = kShowOnControl;
    std::int32_t code = 0;

    friend bool operator==(const PendingAction&, const PendingAction&) = default;
};

}  // namespace kvx
