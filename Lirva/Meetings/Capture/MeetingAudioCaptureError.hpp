#pragma once

#include <QString>
#include <QtGlobal>

namespace lirva {

/// Why meeting audio could not be captured. Each case has one fixed
/// sentence for the user (`description()`).
struct MeetingAudioCaptureError {
    enum class Kind {
        recordingDirectoryUnavailable,  ///< `detail`: why the folder could not be made
        microphoneStartFailed,          ///< `detail`: why the microphone did not start
        callAppAudioNotFound,           ///< `name`: the application's display name
        coreAudioFailed,                ///< `name`: the operation; `status`: the audio server's code
        recordingFileFailed,            ///< `name`: the file's name; `detail`: why
        microphonePermissionMissing,
        microphoneUnavailable,
        unsupportedTapFormat,
    };

    Kind kind = Kind::microphoneUnavailable;
    QString name;
    QString detail;
    qint32 status = 0;

    static MeetingAudioCaptureError recordingDirectoryUnavailable(QString reason);
    static MeetingAudioCaptureError microphoneStartFailed(QString reason);
    static MeetingAudioCaptureError callAppAudioNotFound(QString appName);
    /// `operation` is one of the operations named below.
    static MeetingAudioCaptureError coreAudioFailed(QString operation, qint32 status);
    static MeetingAudioCaptureError recordingFileFailed(QString fileName, QString reason);
    static MeetingAudioCaptureError of(Kind kind);

    /// The operations a failed call-audio capture names.
    static const QString createTapOperation;         ///< "create the audio tap"
    static const QString readTapFormatOperation;     ///< "read the audio tap format"
    static const QString createDeviceOperation;      ///< "create the capture device"
    static const QString openTapOperation;           ///< "open the audio tap"
    static const QString startTapOperation;          ///< "start the audio tap"
    /// The status of a failure that carries none of its own.
    static constexpr qint32 unspecifiedStatus = 2003329396;

    QString description() const;

    bool operator==(const MeetingAudioCaptureError&) const = default;
};

}  // namespace lirva
