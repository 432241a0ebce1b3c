/*
 * Builds a test recording by running command-line tools: each sentence is spoken to its own WAV
 * file and padded with silence at its end, and the padded files are joined in order into the
 * output. Errors travel as text, where empty means success, and the first one stops the work. The
 * intermediate files live in a temporary folder that goes when the function returns, on errors
 * too.
 */
#include "SpokenAudio.hpp"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sndfile.h>

namespace lirva::test {

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return program + QStringLiteral(" did not start (scripts/install-deps installs it)");
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    }
    return {};
}

}  // namespace

QString writeSpokenAudio(const QString& path, const QStringList& sentences, int sampleRate, int channels,
                         const QString& encoding, double pauseSeconds, double trailingSeconds)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    QStringList parts;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        const QString spoken = work.filePath(QStringLiteral("spoken-%1.wav").arg(i));
        if (QString error = run(QStringLiteral("espeak-ng"), {"-v", "en-us", "-s", "150", "-w", spoken, sentences[i]});
            !error.isEmpty()) {
            return error;
        }
        const QString padded = work.filePath(QStringLiteral("padded-%1.wav").arg(i));
        const bool last = i + 1 == sentences.size();
        // With a pause of 1 and a trailing value of 0.2, three sentences get 1, 1 and 0.2 seconds;
        // a trailing 0 adds no silence, and -1 gives 1 again.
        const double pad = last && trailingSeconds >= 0 ? trailingSeconds : pauseSeconds;
        if (QString error = run(QStringLiteral("sox"), {"-D", spoken, padded, "pad", "0", QString::number(pad)});
            !error.isEmpty()) {
            return error;
        }
        parts << padded;
    }
    const int bits = encoding == QStringLiteral("floating-point") ? 32 : 16;
    QStringList arguments{"-D"};
    arguments << parts;
    // sox applies format options to the file named after them, so they stand between the parts and
    // the output path.
    arguments << QStringList{"-r", QString::number(sampleRate), "-c", QString::number(channels), "-e", encoding, "-b",
                             QString::number(bits), path};
    return run(QStringLiteral("sox"), arguments);
}

double audioFileSeconds(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        return 0;
    }
    sf_close(file);
    // 48000 frames at 16000 Hz give 3.0; the cast keeps the fraction that an integer division
    // would drop.
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : 0;
}

}  // namespace lirva::test
