// A span of output sample bytes, as the wave-out thread hands it to the fill
// callback, and the fill callback's type.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class OutputBuffer {
public:
    // Allocates nSize bytes, all zero. When that fails (or nSize is not
    // above 0) m_pData is null and m_nSize 0. bOwnsData: whether the
    // destructor frees them.
    OutputBuffer(int32_t nSize, bool bOwnsData);
    // Wraps bytes owned elsewhere; m_nSize is 0 when pData is null.
    OutputBuffer(BYTE* pData, int32_t nSize);
    virtual ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Frees bytes that the allocating constructor made, once nobody owns
    // them through a record any more.
    static void FreeData(BYTE* pData);

    BYTE* m_pData;
    int32_t m_nSize;
    bool m_bOwnsData;
};

// Fills pBuffer's m_nSize bytes; leaving m_nSize at 0 ends streaming.
using OutputFillProc = void (*)(OutputBuffer* pBuffer, void* pContext);
