#include "Meetings/Capture/AudioChunkWriter.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirva {

const QString AudioChunkWriter::queueLabel = QStringLiteral("com.lirva.meeting-audio.writer");

AudioChunkWriter::AudioChunkWriter(const PcmFormat& format, std::shared_ptr<SerialQueue> queue)
    : m_format(format)
    , m_stream(std::make_shared<MeetingAudioChunkStream>())
    , m_queue(queue ? std::move(queue) : std::make_shared<SerialQueue>(queueLabel))
{
}

tl::expected<std::unique_ptr<AudioChunkWriter>, MeetingAudioCaptureError> AudioChunkWriter::make(
    const QString& filePath, const PcmFormat& format, std::shared_ptr<SerialQueue> queue)
{
    const QString fileName = QFileInfo(filePath).fileName();
    if (!format.isValid()) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::recordingFileFailed(fileName, QStringLiteral("The audio format is not valid.")));
    }
    SF_INFO info{};
    info.samplerate = int(std::lround(format.sampleRate));
    info.channels = format.channelCount;
    info.format = SF_FORMAT_CAF | (format.sampleType == SampleType::int16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    // Owner-only from the start: the file never exists with wider modes,
    // and one left from before is narrowed before anything is written.
    const int descriptor =
        ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0 || ::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return tl::make_unexpected(MeetingAudioCaptureError::recordingFileFailed(fileName, reason));
    }
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    // A failed open has closed the descriptor already.
    if (file == nullptr) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::recordingFileFailed(fileName, QString::fromUtf8(sf_strerror(nullptr))));
    }
    // The header's frame count follows every write, so whatever ends the
    // process, the file reads up to the last buffer written.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    std::unique_ptr<AudioChunkWriter> writer(new AudioChunkWriter(format, std::move(queue)));
    writer->m_file = file;
    return writer;
}

AudioChunkWriter::~AudioChunkWriter()
{
    finish();
}

void AudioChunkWriter::append(std::shared_ptr<const PcmBuffer> buffer)
{
    if (!buffer) {
        return;
    }
    {
        std::lock_guard lock(m_pendingMutex);
        if (m_pending >= pendingLimit) {
            return;
        }
        ++m_pending;
    }
    m_queue->async([this, buffer = std::move(buffer)] {
        write(buffer);
        std::lock_guard lock(m_pendingMutex);
        --m_pending;
    });
}

void AudioChunkWriter::write(const std::shared_ptr<const PcmBuffer>& buffer)
{
    if (m_isFinished || m_file == nullptr) {
        return;
    }
    const auto converted = convert(buffer);
    if (!converted) {
        return;
    }
    const auto frames = sf_count_t(converted->frameLength());
    // Audio lost to a failed write is silence in the file, so what follows
    // stays at its time; while it cannot be written, neither can the rest.
    if (m_framesMissing == 0 || writeFrames(nullptr, m_framesMissing)) {
        const void* samples = m_format.sampleType == SampleType::int16
            ? static_cast<const void*>(converted->int16Samples())
            : static_cast<const void*>(converted->floatSamples());
        writeFrames(samples, frames);
    } else {
        m_framesMissing += frames;
    }
    m_writeError.store(m_framesMissing > 0 ? m_lastFailure : 0, std::memory_order_relaxed);
    // A failed write still hands the audio on: transcription can use it.
    m_stream->yield(MeetingAudioChunk{converted});
}

bool AudioChunkWriter::writeFrames(const void* samples, sf_count_t frames)
{
    // Silence is written from one zeroed block, a block at a time.
    constexpr sf_count_t silenceBlock = 4096;
    std::vector<std::byte> silence;
    if (samples == nullptr) {
        silence.resize(std::size_t(std::min(frames, silenceBlock)) * std::size_t(m_format.bytesPerFrame()));
    }
    sf_count_t done = 0;
    while (done < frames) {
        const sf_count_t part = samples != nullptr ? frames : std::min(frames - done, silenceBlock);
        const void* from = samples != nullptr ? samples : silence.data();
        errno = 0;
        const sf_count_t written = m_format.sampleType == SampleType::int16
            ? sf_writef_short(m_file, static_cast<const short*>(from), part)
            : sf_writef_float(m_file, static_cast<const float*>(from), part);
        m_framesWritten += std::max<sf_count_t>(written, 0);
        done += std::max<sf_count_t>(written, 0);
        if (written < part) {
            // The library's failed write to the file set it; nothing since
            // has failed.
            m_lastFailure = errno != 0 ? errno : EIO;
            // After the failure the library wrote the header again at the
            // file's start and left the position there: the next write must
            // land after the frames written, not over them.
            sf_seek(m_file, m_framesWritten, SEEK_SET | SFM_WRITE);
            m_framesMissing = frames - done;
            return false;
        }
    }
    m_framesMissing = 0;
    return true;
}

std::shared_ptr<const PcmBuffer> AudioChunkWriter::convert(const std::shared_ptr<const PcmBuffer>& buffer)
{
    if (buffer->format() == m_format) {
        return buffer;
    }
    if (!m_converter || m_converter->inputFormat() != buffer->format()) {
        m_converter = AudioConverter::make(buffer->format(), m_format);
    }
    if (!m_converter) {
        return nullptr;
    }
    return m_converter->convert(*buffer);
}

void AudioChunkWriter::finish()
{
    m_queue->sync([this] {
        if (m_isFinished) {
            return;
        }
        m_isFinished = true;
        if (m_file != nullptr) {
            sf_close(m_file);
            m_file = nullptr;
        }
        m_converter.reset();
    });
    m_stream->finish();
}

int AudioChunkWriter::pendingCount() const
{
    std::lock_guard lock(m_pendingMutex);
    return m_pending;
}

}  // namespace lirva
