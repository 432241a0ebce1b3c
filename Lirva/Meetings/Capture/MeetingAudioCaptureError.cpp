/*
 * Builds the errors of meeting audio capture and turns each into a sentence for the user. The
 * factory methods fill the fields their kind needs and leave the others empty or zero, and
 * description reads the same fields back, so the two must change together.
 */
#include "Meetings/Capture/MeetingAudioCaptureError.hpp"

namespace lirva {

const QString MeetingAudioCaptureError::createTapOperation = QStringLiteral("create the audio tap");
const QString MeetingAudioCaptureError::readTapFormatOperation = QStringLiteral("read the audio tap format");
const QString MeetingAudioCaptureError::createDeviceOperation = QStringLiteral("create the capture device");
const QString MeetingAudioCaptureError::openTapOperation = QStringLiteral("open the audio tap");
const QString MeetingAudioCaptureError::startTapOperation = QStringLiteral("start the audio tap");

MeetingAudioCaptureError MeetingAudioCaptureError::recordingDirectoryUnavailable(QString reason)
{
    // The braces fill the fields in declaration order: kind, name, detail, status. Swapping name
    // and detail in the struct would still compile and mix up the texts.
    return {Kind::recordingDirectoryUnavailable, {}, std::move(reason), 0};
}

MeetingAudioCaptureError MeetingAudioCaptureError::microphoneStartFailed(QString reason)
{
    return {Kind::microphoneStartFailed, {}, std::move(reason), 0};
}

MeetingAudioCaptureError MeetingAudioCaptureError::callAppAudioNotFound(QString appName)
{
    return {Kind::callAppAudioNotFound, std::move(appName), {}, 0};
}

MeetingAudioCaptureError MeetingAudioCaptureError::coreAudioFailed(QString operation, qint32 status)
{
    return {Kind::coreAudioFailed, std::move(operation), {}, status};
}

MeetingAudioCaptureError MeetingAudioCaptureError::recordingFileFailed(QString fileName, QString reason)
{
    return {Kind::recordingFileFailed, std::move(fileName), std::move(reason), 0};
}

MeetingAudioCaptureError MeetingAudioCaptureError::of(Kind kind)
{
    // Meant for the kinds whose sentence uses no field; another kind built this way would leave a
    // gap in its text.
    return {kind, {}, {}, 0};
}

QString MeetingAudioCaptureError::description() const
{
    switch (kind) {
    case Kind::recordingDirectoryUnavailable:
        return QStringLiteral("Lirva couldn't create the recording folder: ") + detail;
    case Kind::microphoneStartFailed:
        return QStringLiteral("The microphone couldn't start: ") + detail;
    case Kind::callAppAudioNotFound:
        return QStringLiteral("Lirva couldn't find ") + name
            + QStringLiteral("'s audio. Make sure the call is running.");
    case Kind::coreAudioFailed:
        // The second arg fills the lowest marker left, so the operation must not itself contain
        // one such as %1. Opening the tap with status 5 ends in "while trying to open the audio
        // tap (error 5)."
        return QStringLiteral("Call audio capture failed while trying to %1 (error %2).").arg(name).arg(status);
    case Kind::recordingFileFailed:
        return QStringLiteral("Lirva couldn't create ") + name + QStringLiteral(": ") + detail;
    case Kind::microphonePermissionMissing:
        return QStringLiteral("Lirva can't use a microphone. Check that one is connected and turned on in the sound "
                              "settings.");
    case Kind::microphoneUnavailable:
        return QStringLiteral("No microphone is available.");
    case Kind::unsupportedTapFormat:
        return QStringLiteral("Call audio uses a format Lirva can't record.");
    }
    // Reached only by a value outside the enum, since every kind returns above.
    return QStringLiteral("No microphone is available.");
}

}  // namespace lirva
