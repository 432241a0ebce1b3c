#pragma once

#include "Meetings/Capture/AudioConverter.hpp"
#include "Meetings/Capture/MeetingAudioCaptureError.hpp"
#include "Meetings/Capture/MeetingAudioStreams.hpp"
#include "Meetings/Capture/SerialQueue.hpp"

#include <tl/expected.hpp>

#include <atomic>
#include <memory>
#include <mutex>

#include <sndfile.h>

namespace lirva {

/// Writes one side of a recording into a CAF file in the side's own format
/// and hands every written buffer on through its stream. Buffers arrive from
/// any thread; conversion and writing run on the writer's queue, so the
/// capture threads never wait for the file. A write that fails (the disk is
/// full) leaves what the file holds as it was: later writes go on after it,
/// starting with silence for the audio that could not be written, so the
/// file keeps the recording's clock once there is room again.
class AudioChunkWriter {
public:
    /// The name of the writer's thread.
    static const QString queueLabel;
    /// Buffers accepted but not yet written, at most; more are dropped.
    static constexpr int pendingLimit = 4000;

    /// Creates (or empties) the file. `queue` is the queue to write on; a
    /// new one when none is given.
    static tl::expected<std::unique_ptr<AudioChunkWriter>, MeetingAudioCaptureError> make(
        const QString& filePath, const PcmFormat& format, std::shared_ptr<SerialQueue> queue = nullptr);
    /// Finishes first.
    ~AudioChunkWriter();
    AudioChunkWriter(const AudioChunkWriter&) = delete;
    AudioChunkWriter& operator=(const AudioChunkWriter&) = delete;

    const PcmFormat& format() const { return m_format; }
    const std::shared_ptr<MeetingAudioChunkStream>& stream() const { return m_stream; }

    /// Accepts a buffer for writing, from any thread, without waiting; drops
    /// it while `pendingLimit` buffers are pending. A buffer of another format
    /// is converted to the file's; one that cannot be is left out.
    void append(std::shared_ptr<const PcmBuffer> buffer);
    /// Writes every buffer accepted before, closes the file, then ends the
    /// stream. Later buffers are not written.
    void finish();

    int pendingCount() const;
    /// The last buffer could not be written: the file misses audio until a
    /// write works again. From any thread.
    bool isLosingAudio() const { return writeError() != 0; }
    /// While the file misses audio, the system's error of the write that
    /// failed (ENOSPC when the disk is full, EIO when none was given); 0
    /// otherwise. From any thread.
    int writeError() const { return m_writeError.load(std::memory_order_relaxed); }

private:
    AudioChunkWriter(const PcmFormat& format, std::shared_ptr<SerialQueue> queue);
    void write(const std::shared_ptr<const PcmBuffer>& buffer);
    std::shared_ptr<const PcmBuffer> convert(const std::shared_ptr<const PcmBuffer>& buffer);
    /// Writes `frames` frames of `samples` (silence when null) in the file's
    /// format; false when not all were written.
    bool writeFrames(const void* samples, sf_count_t frames);

    const PcmFormat m_format;
    const std::shared_ptr<MeetingAudioChunkStream> m_stream;
    const std::shared_ptr<SerialQueue> m_queue;
    mutable std::mutex m_pendingMutex;
    int m_pending = 0;
    // Touched only on the queue.
    sf_private_tag* m_file = nullptr;
    std::unique_ptr<AudioConverter> m_converter;
    bool m_isFinished = false;
    /// Frames the file holds after its header.
    sf_count_t m_framesWritten = 0;
    /// Frames that failed to be written since the last write that did.
    sf_count_t m_framesMissing = 0;
    /// The system's error of the last write that failed.
    int m_lastFailure = 0;
    std::atomic<int> m_writeError{0};
};

}  // namespace lirva
