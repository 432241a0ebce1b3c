/*
 * Supplies recording sessions for live transcription and turns a folder's saved "me.caf" and
 * "them.caf" into one merged list of segments. For saved audio, both files are checked for
 * readability before a locale is chosen, then each goes through an analyzer of its own, and the
 * two outcomes are weighed together to decide between segments and a failure. Sessions and
 * background work share the one recognizer through a shared pointer, while each session gets its
 * own recorder. Asset status is worked out on the calling thread; transcription and installation
 * go through `runInBackground`.
 */
#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

#include "Meetings/Transcription/LiveMeetingRecordingSession.hpp"
#include "Meetings/Transcription/PocketSphinxSpeechRecognizer.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"
#include "Meetings/Transcription/TranscriptMerge.hpp"
#include "Meetings/Transcription/TranscriptionDispatch.hpp"
#include "Meetings/Transcription/TranscriptionLocale.hpp"
#include "Meetings/Transcription/TranscriptionResults.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

namespace lirva {

namespace {

using Segments = tl::expected<std::vector<TranscriptSegment>, MeetingTranscriptionFailure>;

/// The size of a recording file without a single frame: the recorder's CAF
/// header, padded to 4 KiB.
constexpr qint64 emptyRecordingFileSize = 4096;

/// Why a saved file cannot be read: it does not open, or it holds bytes
/// past the header that yield no frames (audio this build cannot read, not
/// silence). None for a readable file; `frames` receives its frame count.
std::optional<MeetingTranscriptionFailure> unreadableAudio(const QString& path, sf_count_t& frames)
{
    // libsndfile expects the format field to be zero when it opens a file for reading, hence the
    // cleared struct.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        // A failed open leaves no handle to ask, so the null handle is used to fetch the error of
        // that open.
        return audioFileReadFailure(path, QString::fromUtf8(sf_strerror(nullptr)));
    }
    sf_close(file);
    frames = info.frames;
    // The size tells an empty recording from an unreadable one: with no frames, a file of 4096
    // bytes passes as empty while one of 4097 bytes is a failure.
    if (info.frames <= 0 && QFileInfo(path).size() > emptyRecordingFileSize) {
        return audioFileReadFailure(path, QStringLiteral("it holds data but no audio frames could be read"));
    }
    return std::nullopt;
}

/// One saved file's segments; none when there is no file to transcribe.
std::optional<Segments> transcribeAudioFile(SpeechRecognizing& recognizer, const QString& path,
                                            MeetingSpeaker speaker, const QString& locale)
{
    // The outer optional is empty only for a missing file. An existing file gives either an error
    // or a vector, which may itself be empty, and the checks in `transcribeRecordedFiles` depend
    // on that difference.
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    sf_count_t frames = 0;
    if (auto failure = unreadableAudio(path, frames)) {
        return tl::make_unexpected(std::move(*failure));
    }
    // Returning here spares an empty recording the cost of loading a model.
    if (frames <= 0) {
        return std::vector<TranscriptSegment>{};
    }
    auto analyzer = recognizer.makeAnalyzer(locale, std::nullopt);
    if (!analyzer) {
        return tl::make_unexpected(std::move(analyzer.error()));
    }
    if (auto analysed = (*analyzer)->analyzeFile(path); !analysed) {
        (*analyzer)->cancelAndFinishNow();
        return tl::make_unexpected(std::move(analysed.error()));
    }
    // `analyzeFile` returns only after the results are finished, so the stream being collected
    // already has its end and the loop over it cannot wait for more.
    return collectTranscriptSegments(*(*analyzer)->results(), speaker);
}

const std::vector<TranscriptSegment>& segmentsOf(const std::optional<Segments>& outcome)
{
    // Static because the function returns a reference, which must outlive the call. For the same
    // reason the result must not be kept beyond the `outcome` passed in.
    static const std::vector<TranscriptSegment> none;
    return outcome && *outcome ? **outcome : none;
}

// A missing file does not count as failed; only an outcome that holds an error does.
bool failed(const std::optional<Segments>& outcome)
{
    return outcome && !*outcome;
}

/// Both saved files of a recording, merged.
Segments transcribeRecordedFiles(SpeechRecognizing& recognizer, const QString& folder)
{
    const QDir directory(folder);
    const QString mePath = directory.filePath(QStringLiteral("me.caf"));
    const QString themPath = directory.filePath(QStringLiteral("them.caf"));
    if (!QFileInfo::exists(mePath) && !QFileInfo::exists(themPath)) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::noRecordedAudio));
    }
    // A file that cannot be read fails the whole transcript, whatever the
    // other side said: a transcript without it would let its audio go.
    for (const QString& path : {mePath, themPath}) {
        sf_count_t frames = 0;
        if (QFileInfo::exists(path)) {
            if (auto failure = unreadableAudio(path, frames)) {
                return tl::make_unexpected(std::move(*failure));
            }
        }
    }
    const auto locale = supportedTranscriptionLocale(recognizer);
    if (!locale) {
        return tl::make_unexpected(locale.error());
    }
    const auto me = transcribeAudioFile(recognizer, mePath, MeetingSpeaker::me, *locale);
    const auto them = transcribeAudioFile(recognizer, themPath, MeetingSpeaker::them, *locale);

    const bool noSegments = segmentsOf(me).empty() && segmentsOf(them).empty();
    // If "me.caf" fails and "them.caf" gives three segments, neither this check nor the next
    // applies and the three are returned. If "them.caf" is missing or silent instead, `noSegments`
    // is true and the "me.caf" error is returned.
    if (failed(me) && (failed(them) || noSegments)) {
        return tl::make_unexpected((*me).error());
    }
    // Getting here with `noSegments` true means "me.caf" did not fail: it was missing or gave
    // nothing, so the "them.caf" error is the only one to report.
    if (failed(them) && noSegments) {
        return tl::make_unexpected((*them).error());
    }
    return mergeTranscriptSegments(segmentsOf(me), segmentsOf(them));
}

}  // namespace

SpeechMeetingTranscriptionProvider::SpeechMeetingTranscriptionProvider(AudioRecorderFactory makeAudioRecorder)
    : SpeechMeetingTranscriptionProvider(std::move(makeAudioRecorder),
                                         std::make_shared<PocketSphinxSpeechRecognizer>())
{
}

SpeechMeetingTranscriptionProvider::SpeechMeetingTranscriptionProvider(AudioRecorderFactory makeAudioRecorder,
                                                                       std::shared_ptr<SpeechRecognizing> recognizer)
    : m_makeAudioRecorder(std::move(makeAudioRecorder))
    , m_recognizer(std::move(recognizer))
{
}

SpeechMeetingTranscriptionProvider::~SpeechMeetingTranscriptionProvider() = default;

std::shared_ptr<MeetingRecordingSession> SpeechMeetingTranscriptionProvider::makeSession(
    const QUuid& meetingID, const MeetingCaptureTarget& target)
{
    return std::make_shared<LiveMeetingRecordingSession>(meetingID, target, m_makeAudioRecorder(), m_recognizer);
}

void SpeechMeetingTranscriptionProvider::transcribeRecordedAudio(const QString& folder,
                                                                 std::function<void(SegmentsResult)> completion)
{
    // The task holds its own copies of the recognizer pointer and the folder rather than `this`,
    // so it does not depend on the provider staying alive.
    runInBackground<SegmentsResult>(
        [recognizer = m_recognizer, folder] { return transcribeRecordedFiles(*recognizer, folder); },
        std::move(completion));
}

void SpeechMeetingTranscriptionProvider::speechAssetStatus(std::function<void(MeetingSpeechAssetStatus)> completion)
{
    // Stays unsupported when the recognizer is unavailable or knows no equivalent locale;
    // `assetStatus` is asked only about a locale the recognizer itself returned.
    auto status = MeetingSpeechAssetStatus::unsupported;
    if (m_recognizer->isAvailable()) {
        if (const auto locale = m_recognizer->supportedLocale(transcriptionLocale())) {
            status = m_recognizer->assetStatus(*locale);
        }
    }
    runOnMainThread([completion = std::move(completion), status] { completion(status); });
}

void SpeechMeetingTranscriptionProvider::installSpeechAssets(std::function<void(InstallResult)> completion)
{
    runInBackground<InstallResult>(
        [recognizer = m_recognizer]() -> InstallResult {
            // A missing locale ends the installation with its own error, before `installAssets` is
            // called.
            const auto locale = supportedTranscriptionLocale(*recognizer);
            if (!locale) {
                return tl::make_unexpected(locale.error());
            }
            return recognizer->installAssets(*locale);
        },
        std::move(completion));
}

}  // namespace lirva
