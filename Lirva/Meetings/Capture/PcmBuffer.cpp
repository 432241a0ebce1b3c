/*
 * Holds interleaved audio in a block sized once from format and capacity, and copies raw bytes
 * into such blocks.
 */
#include "Meetings/Capture/PcmBuffer.hpp"

#include <algorithm>
#include <cstring>

namespace lirva {

// The vector starts zeroed, which callers rely on to use a fresh buffer as silence.
PcmBuffer::PcmBuffer(const PcmFormat& format, quint32 frameCapacity)
    : m_format(format)
    , m_frameCapacity(frameCapacity)
    , m_bytes(std::size_t(frameCapacity) * std::size_t(format.bytesPerFrame()))
{
}

std::shared_ptr<PcmBuffer> PcmBuffer::make(const PcmFormat& format, quint32 frameCapacity)
{
    if (!format.isValid() || frameCapacity == 0) {
        return nullptr;
    }
    return std::shared_ptr<PcmBuffer>(new PcmBuffer(format, frameCapacity));
}

void PcmBuffer::setFrameLength(quint32 frames)
{
    m_frameLength = std::min(frames, m_frameCapacity);
}

std::shared_ptr<PcmBuffer> makePcmBuffer(const void* bytes, std::size_t byteCount, const PcmFormat& format)
{
    if (bytes == nullptr || !format.isValid()) {
        return nullptr;
    }
    // 4100 bytes of float stereo, 8 bytes a frame, give 512 frames; the last 4 bytes are dropped.
    const std::size_t frames = byteCount / std::size_t(format.bytesPerFrame());
    if (frames == 0 || frames > 0xFFFFFFFFu) {
        return nullptr;
    }
    auto buffer = PcmBuffer::make(format, quint32(frames));
    if (!buffer) {
        return nullptr;
    }
    buffer->setFrameLength(quint32(frames));
    std::memcpy(buffer->data(), bytes, buffer->byteLength());
    return buffer;
}

}  // namespace lirva
