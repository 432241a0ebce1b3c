#include "Meetings/UnicodeText.hpp"

#include <QHash>

#include <unicode/ubrk.h>

#include <memory>

namespace lirva::unicode {
namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

/// Text made only of ASCII has one character per code unit, except that a
/// carriage return and a line feed together are one.
bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

/// A character-break iterator over `text`, kept per thread: opening one
/// loads ICU's rules, setting new text is cheap. Null if ICU cannot make one.
UBreakIterator* characterBreaks(const QString& text)
{
    thread_local BreakIterator iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        BreakIterator opened(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        return U_SUCCESS(status) ? std::move(opened) : BreakIterator();
    }();
    if (!iterator) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                 &status);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

/// The code-unit position after the first `count` characters of `text`.
qsizetype positionAfter(const QString& text, qsizetype count)
{
    if (count <= 0) {
        return 0;
    }
    if (isAscii(text)) {
        qsizetype position = 0;
        for (qsizetype seen = 0; seen < count && position < text.size(); ++seen) {
            const bool crlf = text[position] == u'\r' && position + 1 < text.size() && text[position + 1] == u'\n';
            position += crlf ? 2 : 1;
        }
        return position;
    }
    UBreakIterator* breaks = characterBreaks(text);
    if (breaks == nullptr) {
        return std::min(count, text.size());
    }
    int32_t position = ubrk_first(breaks);
    for (qsizetype seen = 0; seen < count; ++seen) {
        const int32_t next = ubrk_next(breaks);
        if (next == UBRK_DONE) {
            break;
        }
        position = next;
    }
    return position;
}

}  // namespace

qsizetype characterCount(const QString& text)
{
    if (isAscii(text)) {
        return text.size() - text.count(QStringLiteral("\r\n"));
    }
    UBreakIterator* breaks = characterBreaks(text);
    if (breaks == nullptr) {
        return text.size();
    }
    qsizetype count = 0;
    ubrk_first(breaks);
    while (ubrk_next(breaks) != UBRK_DONE) {
        ++count;
    }
    return count;
}

QString firstCharacters(const QString& text, qsizetype count)
{
    return text.left(positionAfter(text, count));
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

size_t canonicalHash(const QString& text, size_t seed)
{
    return qHash(text.normalized(QString::NormalizationForm_D), seed);
}

}  // namespace lirva::unicode
