#include "Defaults/AtomicFileWriter.hpp"

#include "Files/FileDescriptor.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirva {
namespace {

/// The errno a step ends with: the injected one, else what `run` left.
class Steps {
public:
    explicit Steps(const FileWriteFaults& faults)
        : m_faults(faults)
    {
    }

    /// Runs `work` (which returns whether it succeeded) unless a failure is
    /// injected for `step`; on failure returns the errno value.
    template <typename Work>
    int run(FileWriteStep step, Work&& work) const
    {
        if (m_faults) {
            if (const int injected = m_faults(step)) {
                return injected;
            }
        }
        errno = 0;
        if (work()) {
            return 0;
        }
        return errno != 0 ? errno : EIO;
    }

private:
    const FileWriteFaults& m_faults;
};

/// `sentence` with the path as %1 and the system's reason as %2.
QString failure(const char* sentence, const QString& path, int error)
{
    return QString::fromLatin1(sentence).arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

/// The temporary file: closed and removed unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (stream) {
            std::fclose(stream);
        }
        if (!name.isEmpty() && !renamed) {
            ::unlink(name.constData());
        }
    }

    QByteArray name;
    std::FILE* stream = nullptr;
    bool renamed = false;
};

/// The temporary file's name before mkostemp's six characters.
QString temporaryNamePrefix(const QFileInfo& target)
{
    return QStringLiteral(".%1.").arg(target.fileName());
}

/// The characters mkostemp puts in place of "XXXXXX".
constexpr int temporarySuffixLength = 6;

}  // namespace

int removeLeftoverTemporaryFiles(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = temporaryNamePrefix(target);
    const FileDescriptor folder(
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return 0;
    }
    const QStringList candidates = QDir(target.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : candidates) {
        const QStringView suffix = QStringView(name).mid(prefix.size());
        const bool ours = name.startsWith(prefix) && suffix.size() == temporarySuffixLength
                       && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                              return c.unicode() < 128 && c.isLetterOrNumber();
                          });
        // Checked again by descriptor: only a regular file, never a link.
        struct stat status {};
        const QByteArray entry = QFile::encodeName(name);
        if (ours && ::fstatat(folder.get(), entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && ::unlinkat(folder.get(), entry.constData(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes, const FileWriteFaults& faults,
                                           int* failedError)
{
    const Steps steps(faults);
    const auto failed = [failedError](const char* sentence, const QString& subject, int error) {
        if (failedError) {
            *failedError = error;
        }
        return failure(sentence, subject, error);
    };
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    QDir().mkpath(folder);

    TemporaryFile temporary;
    QByteArray pattern = QFile::encodeName(
        QDir(folder).filePath(temporaryNamePrefix(target) + QString(temporarySuffixLength, u'X')));
    int descriptor = -1;
    if (const int error = steps.run(FileWriteStep::create, [&] {
            descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
            return descriptor >= 0;
        })) {
        return failed("A temporary file could not be created in %1: %2.", folder, error);
    }
    temporary.name = pattern;
    const QString temporaryPath = QFile::decodeName(pattern);
    temporary.stream = ::fdopen(descriptor, "wb");
    if (!temporary.stream) {
        const int error = errno;
        ::close(descriptor);
        return failed("The temporary file %1 could not be opened: %2.", temporaryPath, error);
    }

    // Written in blocks so that a failure shows at the block where the disk
    // filled up, as well as at the flush.
    constexpr qsizetype block = 64 * 1024;
    for (qsizetype offset = 0; offset < bytes.size(); offset += block) {
        const auto length = static_cast<size_t>(std::min(block, bytes.size() - offset));
        if (const int error = steps.run(FileWriteStep::write, [&] {
                return std::fwrite(bytes.constData() + offset, 1, length, temporary.stream) == length;
            })) {
            return failed("The temporary file %1 could not be written: %2.", temporaryPath, error);
        }
    }
    if (const int error = steps.run(FileWriteStep::flush, [&] { return std::fflush(temporary.stream) == 0; })) {
        return failed("The temporary file %1 could not be written: %2.", temporaryPath, error);
    }
    if (const int error = steps.run(FileWriteStep::sync, [&] { return ::fsync(::fileno(temporary.stream)) == 0; })) {
        return failed("The temporary file %1 could not be saved to disk: %2.", temporaryPath, error);
    }
    const int closeError = steps.run(FileWriteStep::close, [&] {
        // fclose releases the stream even when it fails.
        std::FILE* stream = std::exchange(temporary.stream, nullptr);
        return std::fclose(stream) == 0;
    });
    if (closeError) {
        return failed("The temporary file %1 could not be closed: %2.", temporaryPath, closeError);
    }
    if (const int error = steps.run(FileWriteStep::rename, [&] {
            return ::rename(temporary.name.constData(), targetName.constData()) == 0;
        })) {
        return failed("The file %1 could not be replaced: %2.", path, error);
    }
    temporary.renamed = true;

    // The new name must reach the disk too, or a crash could bring back the
    // old file (or none).
    const FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (const int error = steps.run(FileWriteStep::syncFolder,
                                    [&] { return directory.isOpen() && ::fsync(directory.get()) == 0; })) {
        return failed("The folder %1 could not be saved to disk: %2.", folder, error);
    }
    return std::nullopt;
}

}  // namespace lirva
