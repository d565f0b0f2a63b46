// Where the analyser's samples come from: the seam between the analyser
// driver model (drivers/analyser/AnalyserFile.h), which answers the control
// protocol, and what stands behind it (the simulated room, an ALSA capture
// device). A source only waits for the next block and delivers it; block
// lengths, channel order and the requests' checks are the model's.
//
// Implements: nothing; an interface.
#pragma once

#include "device/protocol/Protocol.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>
#include <string_view>

class CSampleSource {
public:
    virtual ~CSampleSource() = default;

    // Waits until the next block of nSamples per channel is complete.
    // ERROR_SUCCESS when it is; ERROR_OPERATION_ABORTED once cancelled; any
    // other code when the source failed (the device left, stalled, ...).
    // A reader that fell more than Ktx::kBacklogBlocks complete blocks
    // behind skips whole blocks, the oldest first. The first wait, and the
    // first after nSamples changed, starts at the block being filled now.
    virtual DWORD WaitForBlock(int32_t nSamples) = 0;

    // Writes the block just waited for: channel 1 (the measured microphone)
    // and channel 2 (the reference one), nSamples 16-bit little-endian
    // samples each. The buffers need not be aligned. Allocates nothing.
    virtual void DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) = 0;

    // Where the block just waited for lies in the source's stream (see
    // Ktx::BlockStamp); run 0 when the source cannot tell, which a reader
    // takes as a block it cannot place.
    virtual Ktx::BlockStamp LastStamp() const { return {}; }

    // Wakes a waiting WaitForBlock at once; every later one returns
    // ERROR_OPERATION_ABORTED. Any thread, any time, more than once.
    virtual void Cancel() = 0;

    // What the information text says the analyser is.
    virtual std::u16string_view Description() const = 0;
    // Two words of the information block that the source fills (the scene's
    // delays, say); zero by default.
    virtual std::array<uint32_t, 2> InfoWords() const { return {0, 0}; }
};
