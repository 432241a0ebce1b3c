/*
 * Compares the sentences that capture errors produce, and the operation phrases inside them, with
 * literal text, so that rewording either one fails a test. The first test builds errors through
 * their factories and reads description(); the second checks the phrases on their own.
 */
#include "Meetings/Capture/MeetingAudioCaptureError.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Error = MeetingAudioCaptureError;

TEST(MeetingAudioCaptureErrorTest, EachCaseHasItsSentence)
{
    // Each row pairs an error with its whole sentence. coreAudioFailed joins a phrase and a
    // status: startTapOperation with -50 ends in "start the audio tap (error -50)."
    const std::vector<std::pair<Error, QString>> cases{
        {Error::recordingDirectoryUnavailable("Permission denied"),
         "Lirva couldn't create the recording folder: Permission denied"},
        {Error::microphoneStartFailed("Connection refused"), "The microphone couldn't start: Connection refused"},
        {Error::callAppAudioNotFound("Zoom"), "Lirva couldn't find Zoom's audio. Make sure the call is running."},
        {Error::coreAudioFailed(Error::readTapFormatOperation, Error::unspecifiedStatus),
         "Call audio capture failed while trying to read the audio tap format (error 2003329396)."},
        {Error::coreAudioFailed(Error::startTapOperation, -50),
         "Call audio capture failed while trying to start the audio tap (error -50)."},
        {Error::recordingFileFailed("them.caf", "No such file or directory"),
         "Lirva couldn't create them.caf: No such file or directory"},
        {Error::of(Error::Kind::microphonePermissionMissing),
         "Lirva can't use a microphone. Check that one is connected and turned on in the sound settings."},
        {Error::of(Error::Kind::microphoneUnavailable), "No microphone is available."},
        {Error::of(Error::Kind::unsupportedTapFormat), "Call audio uses a format Lirva can't record."},
    };
    for (const auto& [error, sentence] : cases) {
        // A mismatch doesn't end the loop, so one run shows all rows that differ.
        EXPECT_EQ(error.description(), sentence);
    }
}

TEST(MeetingAudioCaptureErrorTest, TheOperationsAreNamedAsTheUserReadsThem)
{
    // The phrases continue "failed while trying to", so they begin with a lower-case verb and
    // carry no full stop.
    EXPECT_EQ(Error::createTapOperation, "create the audio tap");
    EXPECT_EQ(Error::readTapFormatOperation, "read the audio tap format");
    EXPECT_EQ(Error::createDeviceOperation, "create the capture device");
    EXPECT_EQ(Error::openTapOperation, "open the audio tap");
    EXPECT_EQ(Error::startTapOperation, "start the audio tap");
}

}  // namespace
