/*
 * Manages a span of sample bytes: one constructor allocates zeroed bytes without throwing, the
 * other wraps bytes owned elsewhere, and only an owning record frees them, through FreeData.
 */
#include "audio/OutputBuffer.h"

#include <new>

OutputBuffer::OutputBuffer(int32_t nSize, bool bOwnsData)
    : m_pData(nSize > 0 ? new (std::nothrow) BYTE[static_cast<size_t>(nSize)]() : nullptr),
      m_nSize(m_pData != nullptr ? nSize : 0), m_bOwnsData(bOwnsData) {}

OutputBuffer::OutputBuffer(BYTE* pData, int32_t nSize)
    : m_pData(pData), m_nSize(pData != nullptr ? nSize : 0), m_bOwnsData(false) {}

OutputBuffer::~OutputBuffer() {
    if (m_bOwnsData) {
        FreeData(m_pData);
    }
}

void OutputBuffer::FreeData(BYTE* pData) {
    delete[] pData;
}
