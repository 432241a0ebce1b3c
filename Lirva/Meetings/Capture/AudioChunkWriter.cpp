#include "Meetings/Capture/AudioChunkWriter.hpp"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>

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
    // A failed write still hands the audio on: transcription can use it.
    if (m_format.sampleType == SampleType::int16) {
        sf_writef_short(m_file, converted->int16Samples(), sf_count_t(converted->frameLength()));
    } else {
        sf_writef_float(m_file, converted->floatSamples(), sf_count_t(converted->frameLength()));
    }
    m_stream->yield(MeetingAudioChunk{converted});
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
