/*
 * Stores the resource module atomically; while it is null, each read falls back to the program's
 * own module.
 */
#include "platform/afx/AfxResource.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_hResources{nullptr};
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE hInstance = g_hResources.load();
    return hInstance != nullptr ? hInstance : GetModuleHandleW(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstance) {
    g_hResources.store(hInstance);
}
