// Shared between the wave-out streaming thread's own sources only: the
// header records that carry its buffers, and the contexts its error boxes
// name.
#pragma once

#include "audio/OutputBuffer.h"
#include "platform/waveout/WaveOut.h"

#include <cstdint>
#include <new>

namespace WaveOutThreadInternal {

inline constexpr const char16_t* kInStart = u"in start()";
inline constexpr const char16_t* kInAddOutputBufferToQueue = u"in AddOutputBufferToQueue()";
inline constexpr const char16_t* kInOnWomDone = u"in OnWOM_DONE()";
inline constexpr const char16_t* kInStop = u"in stop()";

// A header that carries nLength of the nCapacity bytes at pData; the
// capacity rides in dwUser, so every refill is offered the whole buffer.
inline WAVEHDR* NewHeader(BYTE* pData, int32_t nCapacity, int32_t nLength) {
    auto* pHeader = new (std::nothrow) WAVEHDR{};
    if (pHeader != nullptr) {
        pHeader->lpData = reinterpret_cast<LPSTR>(pData);
        pHeader->dwBufferLength = static_cast<DWORD>(nLength);
        pHeader->dwUser = static_cast<DWORD_PTR>(nCapacity);
    }
    return pHeader;
}

inline void FreeHeader(WAVEHDR* pHeader) {
    OutputBuffer::FreeData(reinterpret_cast<BYTE*>(pHeader->lpData));
    delete pHeader;
}

} // namespace WaveOutThreadInternal
