#pragma once

#include "Meetings/Capture/AudioConverter.hpp"
#include "Meetings/Capture/MeetingAudioCaptureError.hpp"
#include "Meetings/Capture/MeetingAudioStreams.hpp"
#include "Meetings/Capture/SerialQueue.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <mutex>

struct sf_private_tag;

namespace lirva {

/// Writes one side of a recording into a CAF file in the side's own format
/// and hands every written buffer on through its stream. Buffers arrive from
/// any thread; conversion and writing run on the writer's queue, so the
/// capture threads never wait for the file.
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

private:
    AudioChunkWriter(const PcmFormat& format, std::shared_ptr<SerialQueue> queue);
    void write(const std::shared_ptr<const PcmBuffer>& buffer);
    std::shared_ptr<const PcmBuffer> convert(const std::shared_ptr<const PcmBuffer>& buffer);

    const PcmFormat m_format;
    const std::shared_ptr<MeetingAudioChunkStream> m_stream;
    const std::shared_ptr<SerialQueue> m_queue;
    mutable std::mutex m_pendingMutex;
    int m_pending = 0;
    // Touched only on the queue.
    sf_private_tag* m_file = nullptr;
    std::unique_ptr<AudioConverter> m_converter;
    bool m_isFinished = false;
};

}  // namespace lirva
