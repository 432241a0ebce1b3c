#include "Meetings/Capture/AudioChunkWriter.hpp"

#include "AudioFiles.hpp"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <QFileInfo>

#include <sndfile.h>

#include <csignal>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const PcmFormat mono16{SampleType::int16, 48000, 1};

/// One frame whose sample is `marker`, so the test can tell buffers apart.
std::shared_ptr<PcmBuffer> markedBuffer(qint16 marker, const PcmFormat& format = mono16)
{
    auto buffer = PcmBuffer::make(format, 1);
    buffer->setFrameLength(1);
    buffer->int16Samples()[0] = marker;
    return buffer;
}

std::vector<qint16> markersIn(MeetingAudioChunkStream& stream)
{
    std::vector<qint16> markers;
    while (auto chunk = stream.tryNext()) {
        markers.push_back(chunk->buffer->int16Samples()[0]);
    }
    return markers;
}

class AudioChunkWriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>(AudioChunkWriter::queueLabel);
};

TEST_F(AudioChunkWriterTest, WithFourThousandBuffersPendingTheNextIsNeitherWrittenNorYielded)
{
    auto writer = AudioChunkWriter::make(path("me.caf"), mono16, queue);
    ASSERT_TRUE(writer);
    // Hold the writer's queue so nothing gets written yet.
    std::promise<void> release;
    queue->async([held = release.get_future().share()] { held.wait(); });

    for (int i = 0; i < AudioChunkWriter::pendingLimit; ++i) {
        (*writer)->append(markedBuffer(qint16(i % 1000)));
    }
    EXPECT_EQ((*writer)->pendingCount(), 4000);
    (*writer)->append(markedBuffer(-1));
    EXPECT_EQ((*writer)->pendingCount(), 4000);

    release.set_value();
    queue->sync([] {});
    // A completed write makes room again.
    (*writer)->append(markedBuffer(-2));
    (*writer)->finish();

    const auto markers = markersIn(*(*writer)->stream());
    ASSERT_EQ(markers.size(), 4000u);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), -1), 0);
    EXPECT_EQ(markers.front(), 1);  // the oldest was pushed out for -2
    EXPECT_EQ(markers.back(), -2);
    const auto file = test::readAudioFile(path("me.caf"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frames(), 4001);
}

TEST_F(AudioChunkWriterTest, AReaderThatFallsBehindLosesTheOldestChunksButTheFileKeepsEverything)
{
    auto writer = AudioChunkWriter::make(path("them.caf"), mono16, queue);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 4005; ++i) {
        (*writer)->append(markedBuffer(qint16(i)));
        if (i % 1000 == 999) {
            queue->sync([] {});
        }
    }
    (*writer)->finish();
    const auto stream = (*writer)->stream();
    EXPECT_TRUE(stream->isFinished());
    const auto markers = markersIn(*stream);
    ASSERT_EQ(markers.size(), 4000u);
    EXPECT_EQ(markers.front(), 5);
    EXPECT_EQ(markers.back(), 4004);
    EXPECT_TRUE(stream->atEnd());
    EXPECT_FALSE(stream->next());

    const auto file = test::readAudioFile(path("them.caf"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frames(), 4005);
    EXPECT_EQ(file->format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    EXPECT_EQ(file->sampleRate, 48000);
}

TEST_F(AudioChunkWriterTest, BuffersOfAnotherFormatAreConvertedSoTheFileKeepsOneFormat)
{
    const PcmFormat fileFormat{SampleType::float32, 16000, 1};
    auto writer = AudioChunkWriter::make(path("me.caf"), fileFormat, queue);
    ASSERT_TRUE(writer);
    auto same = PcmBuffer::make(fileFormat, 160);
    same->setFrameLength(160);
    std::fill_n(same->floatSamples(), 160, 0.25f);
    (*writer)->append(same);
    // A new microphone at 48 kHz in stereo.
    const PcmFormat moved{SampleType::int16, 48000, 2};
    for (int i = 0; i < 10; ++i) {
        auto buffer = PcmBuffer::make(moved, 4800);
        buffer->setFrameLength(4800);
        std::fill_n(buffer->int16Samples(), 9600, qint16(8192));
        (*writer)->append(buffer);
    }
    (*writer)->finish();

    const auto first = (*writer)->stream()->tryNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->buffer.get(), same.get());  // no copy when the format already fits
    qint64 convertedFrames = 0;
    while (auto chunk = (*writer)->stream()->tryNext()) {
        EXPECT_EQ(chunk->buffer->format(), fileFormat);
        convertedFrames += chunk->buffer->frameLength();
    }
    EXPECT_GT(convertedFrames, 16000 * 9 / 10);

    const auto file = test::readAudioFile(path("me.caf"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sampleRate, 16000);
    EXPECT_EQ(file->channels, 1);
    EXPECT_EQ(file->format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(file->frames(), 160 + convertedFrames);
    EXPECT_NEAR(file->samples.back(), 0.25, 0.01);
}

TEST_F(AudioChunkWriterTest, AFileThatCannotBeCreatedIsNamedInTheError)
{
    const auto writer = AudioChunkWriter::make(path("missing/them.caf"), mono16, queue);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().kind, MeetingAudioCaptureError::Kind::recordingFileFailed);
    EXPECT_TRUE(writer.error().description().startsWith("Lirva couldn't create them.caf: "))
        << qPrintable(writer.error().description());
}

TEST_F(AudioChunkWriterTest, BuffersAfterFinishAreNotWritten)
{
    auto writer = AudioChunkWriter::make(path("me.caf"), mono16);
    ASSERT_TRUE(writer);
    (*writer)->append(markedBuffer(1));
    (*writer)->finish();
    (*writer)->append(markedBuffer(2));
    (*writer)->finish();
    EXPECT_EQ(markersIn(*(*writer)->stream()), std::vector<qint16>{1});
    EXPECT_EQ(test::readAudioFile(path("me.caf"))->frames(), 1);
}

TEST_F(AudioChunkWriterTest, TheWritersQueueLabelIsItsThreadsName)
{
    QString name;
    queue->sync([&] { name = QThread::currentThread()->objectName(); });
    EXPECT_EQ(name, QStringLiteral("com.lirva.meeting-audio.writer"));
}

}  // namespace

namespace {

/// A buffer of `frames` frames of `sample`.
std::shared_ptr<PcmBuffer> filledBuffer(quint32 frames, qint16 sample)
{
    auto buffer = PcmBuffer::make(mono16, frames);
    buffer->setFrameLength(frames);
    std::fill(buffer->int16Samples(), buffer->int16Samples() + frames, sample);
    return buffer;
}

}  // namespace

// Whatever ends the process, a file being written reads up to its last
// written buffer: a copy taken mid-write (what a killed process leaves)
// holds every frame written so far.
TEST_F(AudioChunkWriterTest, AFileBeingWrittenReadsUpToItsLastWrittenBuffer)
{
    auto writer = AudioChunkWriter::make(path("me.caf"), mono16, queue);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 50; ++i) {
        (*writer)->append(filledBuffer(480, qint16(1000 + i)));
    }
    queue->sync([] {});
    ASSERT_TRUE(QFile::copy(path("me.caf"), path("copy.caf")));
    (*writer)->append(filledBuffer(480, 7));
    queue->sync([] {});
    ASSERT_TRUE(QFile::copy(path("me.caf"), path("later.caf")));

    const auto copy = test::readAudioFile(path("copy.caf"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->frames(), 50 * 480);
    EXPECT_NEAR(copy->samples.back(), 1049 / 32768.0, 1e-6);
    const auto later = test::readAudioFile(path("later.caf"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->frames(), 51 * 480);
    (*writer)->finish();
}

// Recordings are the user's private speech: owner-only from creation, also
// over a file left with wider modes and under a lax umask.
TEST_F(AudioChunkWriterTest, TheFileIsOwnerOnlyFromItsCreation)
{
    QFile left(path("them.caf"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    ASSERT_TRUE(left.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    const mode_t previous = ::umask(0);
    auto fresh = AudioChunkWriter::make(path("me.caf"), mono16, queue);
    auto reused = AudioChunkWriter::make(path("them.caf"), mono16, queue);
    ::umask(previous);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(reused);
    for (const char* name : {"me.caf", "them.caf"}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path(QString::fromLatin1(name))).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }
}

namespace {

/// A file system that fills up under a writer and then has room again: the
/// file's size limit of this process (writes past it fail as on a full
/// disk), or a small file system of its own filled by another file.
class FullDisk {
public:
    enum class Kind { fileSizeLimit, smallFileSystem };

    explicit FullDisk(Kind kind)
        : m_kind(kind)
    {
        if (kind == Kind::smallFileSystem) {
            m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                                "size=1m,mode=0700")
                == 0;
            m_error = m_mounted ? QString() : QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~FullDisk()
    {
        makeRoom();
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    /// Why it cannot be used here; empty when it can.
    QString unavailable() const
    {
        return m_kind == Kind::smallFileSystem && !m_mounted
            ? QStringLiteral("no small file system can be mounted here: ") + m_error
            : QString();
    }
    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    /// From now on `file` can grow by about `bytes` more, then writes fail.
    bool fill(const QString& file, qint64 bytes)
    {
        if (m_kind == Kind::fileSizeLimit) {
            m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_previousLimit);
            const rlimit limit{rlim_t(QFileInfo(file).size() + bytes), m_previousLimit.rlim_max};
            m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            return m_limited;
        }
        struct statvfs space {};
        if (::statvfs(QFile::encodeName(m_folder.path()).constData(), &space) != 0) {
            return false;
        }
        const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
        const int ballast = ::open(QFile::encodeName(path("ballast")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool filled = ballast >= 0 && ::posix_fallocate(ballast, 0, free - bytes) == 0;
        if (ballast >= 0) {
            ::close(ballast);
        }
        return filled;
    }
    void makeRoom()
    {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
            std::signal(SIGXFSZ, m_previousHandler);
            m_limited = false;
        }
        QFile::remove(path("ballast"));
    }

private:
    Kind m_kind;
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_error;
    bool m_limited = false;
    rlimit m_previousLimit{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

class FullDiskWriterTest : public ::testing::TestWithParam<FullDisk::Kind> {};

// The disk fills up mid-recording and then has room again: what was written
// stays where it is, the audio that could not be written is silence, and
// what comes after lands after it at its time. Every buffer still reaches
// the stream.
TEST_P(FullDiskWriterTest, AWriteThatFailsLeavesWhatWasWrittenAndLaterAudioKeepsItsTime)
{
    FullDisk disk(GetParam());
    if (!disk.unavailable().isEmpty()) {
        GTEST_SKIP() << disk.unavailable().toStdString();
    }
    constexpr quint32 frames = 480;
    const QString file = disk.path("me.caf");
    auto queue = std::make_shared<SerialQueue>(AudioChunkWriter::queueLabel);
    auto writer = AudioChunkWriter::make(file, mono16, queue);
    ASSERT_TRUE(writer);
    qint16 marker = 1;
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i) {
            (*writer)->append(filledBuffer(frames, marker++));
        }
        queue->sync([] {});
    };
    append(20);
    EXPECT_FALSE((*writer)->isLosingAudio());
    // Room for two and a half buffers more.
    ASSERT_TRUE(disk.fill(file, qint64(frames) * 2 * 5 / 2));
    append(10);
    // The writer tells that it is losing audio for as long as it does, and
    // why: a full file system has no room, while a file past the size limit
    // is too large, which is no want of room.
    EXPECT_TRUE((*writer)->isLosingAudio());
    EXPECT_EQ((*writer)->writeError(), GetParam() == FullDisk::Kind::smallFileSystem ? ENOSPC : EFBIG);
    disk.makeRoom();
    append(5);
    EXPECT_FALSE((*writer)->isLosingAudio());
    EXPECT_EQ((*writer)->writeError(), 0);
    (*writer)->finish();

    EXPECT_EQ(markersIn(*(*writer)->stream()).size(), 35u);
    const auto written = test::readAudioFile(file);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->frames(), 35 * qint64(frames));
    // Each frame holds its buffer's marker, up to where the disk was full;
    // from there to the buffers written once there was room, silence.
    qint64 firstLost = -1;
    for (qint64 frame = 0; frame < written->frames(); ++frame) {
        const qint64 buffer = frame / frames;
        const int sample = qRound(written->samples[std::size_t(frame)] * 32768);
        if (firstLost < 0 && buffer >= 20 && buffer < 30 && sample == 0) {
            firstLost = frame;
        }
        const bool lost = firstLost >= 0 && buffer < 30;
        ASSERT_EQ(sample, lost ? 0 : buffer + 1) << "frame " << frame;
    }
    // About two and a half buffers fitted.
    EXPECT_GT(firstLost, 21 * qint64(frames));
    EXPECT_LT(firstLost, 25 * qint64(frames));
}

INSTANTIATE_TEST_SUITE_P(FullDisks, FullDiskWriterTest,
                         ::testing::Values(FullDisk::Kind::fileSizeLimit, FullDisk::Kind::smallFileSystem),
                         [](const auto& info) {
                             return info.param == FullDisk::Kind::fileSizeLimit ? "FileSizeLimit" : "SmallFileSystem";
                         });

}  // namespace
