#include "Defaults/PropertyListNesting.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace lirva::plist {
namespace {

using Size = std::string_view::size_type;
constexpr Size npos = std::string_view::npos;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Whether the element `name` holds a value's text rather than elements.
bool holdsText(std::string_view name)
{
    for (const std::string_view leaf : {"string", "key", "data", "date", "integer", "real"}) {
        if (name == leaf) {
            return true;
        }
    }
    return false;
}

/// Counts open elements of any name: a leaf element adds a level for a
/// moment, which only makes the count err on the safe side. Closing tags must
/// match, so that none can be counted that the parser would not close.
/// Comments are skipped as every XML reader skips them, and character data
/// where a value's text may hold it.
Nesting scanXml(std::string_view text, int limit)
{
    std::vector<std::string_view> open;
    Size i = 0;
    while ((i = text.find('<', i)) != npos) {
        const std::string_view rest = text.substr(i);
        const auto skipPast = [&](std::string_view end, Size from) {
            const Size found = text.find(end, i + from);
            i = found == npos ? text.size() : found + end.size();
        };
        if (rest.starts_with("<!--")) {
            skipPast("-->", 4);
        } else if (rest.starts_with("<![CDATA[") && !open.empty() && holdsText(open.back())) {
            skipPast("]]>", 9);
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            // A processing instruction or a document type ends, for this
            // count, at the first '>': a reader that ends it later only skips
            // more, so what follows is never counted short.
            skipPast(">", 2);
        } else if (rest.starts_with("</")) {
            Size end = i + 2;
            while (end < text.size() && text[end] != '>' && !isSpace(text[end])) {
                ++end;
            }
            const std::string_view name = text.substr(i + 2, end - (i + 2));
            if (open.empty() || open.back() != name) {
                return Nesting::malformed;
            }
            open.pop_back();
            skipPast(">", 2);
        } else {
            Size end = i + 1;
            while (end < text.size() && text[end] != '>' && text[end] != '/' && !isSpace(text[end])) {
                ++end;
            }
            const std::string_view name = text.substr(i + 1, end - (i + 1));
            // The tag ends at the first '>', quoted or not, for the same
            // reason.
            end = text.find('>', end);
            if (end == npos) {
                break;  // cut short: the parser reports it
            }
            const bool selfClosing = text[end - 1] == '/';
            if (!name.empty() && !selfClosing) {
                open.push_back(name);
                if (open.size() > static_cast<size_t>(limit)) {
                    return Nesting::tooDeep;
                }
            }
            i = end + 1;
        }
    }
    return Nesting::withinLimit;
}

/// The binary format: a header, the objects, a table of each object's offset,
/// and a trailer with the table's place and the widths used. Containers
/// (arrays, sets, dictionaries) refer to their elements by object number, so
/// the objects form a graph that a reader expands into a tree.
class BinaryScan {
public:
    BinaryScan(std::string_view bytes, int limit)
        : m_bytes(bytes)
        , m_limit(static_cast<size_t>(limit))
        // A tree of values needs a reference of at least one byte per value;
        // more than that means containers are shared and expand.
        , m_valueBound(static_cast<std::uint64_t>(bytes.size()) + 65536)
    {
    }

    Nesting run()
    {
        constexpr Size trailerSize = 32;
        if (m_bytes.size() < 8 + trailerSize) {
            return Nesting::malformed;
        }
        const Size trailer = m_bytes.size() - trailerSize;
        m_offsetSize = static_cast<unsigned char>(m_bytes[trailer + 6]);
        m_referenceSize = static_cast<unsigned char>(m_bytes[trailer + 7]);
        const std::uint64_t count = number(trailer + 8, 8);
        const std::uint64_t top = number(trailer + 16, 8);
        const std::uint64_t table = number(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8 || count == 0
            || top >= count || table < 8 || table > trailer || count > (trailer - table) / m_offsetSize) {
            return Nesting::malformed;
        }
        m_table = static_cast<Size>(table);
        m_count = count;

        std::vector<std::uint8_t> state(static_cast<size_t>(count), unseen);
        std::vector<std::uint64_t> expanded(static_cast<size_t>(count), 0);
        std::vector<Frame> path;
        const auto enter = [&](std::uint64_t object) -> Nesting {
            Frame frame{object};
            if (!elements(object, frame)) {
                return Nesting::malformed;
            }
            state[object] = onPath;
            path.push_back(frame);
            return path.size() > m_limit ? Nesting::tooDeep : Nesting::withinLimit;
        };
        if (const Nesting entered = enter(top); entered != Nesting::withinLimit) {
            return entered;
        }
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next < frame.elementCount) {
                const std::uint64_t element = number(frame.references + frame.next * m_referenceSize, m_referenceSize);
                ++frame.next;
                if (element >= m_count || state[element] == onPath) {
                    return Nesting::malformed;  // outside the table, or a cycle
                }
                if (state[element] == done) {
                    frame.values += expanded[element];
                    if (frame.values > m_valueBound) {
                        return Nesting::tooManyValues;
                    }
                    continue;
                }
                if (const Nesting entered = enter(element); entered != Nesting::withinLimit) {
                    return entered;
                }
                continue;
            }
            const Frame finished = frame;
            path.pop_back();
            state[finished.object] = done;
            expanded[finished.object] = finished.values + 1;
            if (!path.empty()) {
                path.back().values += expanded[finished.object];
                if (path.back().values > m_valueBound) {
                    return Nesting::tooManyValues;
                }
            }
        }
        return Nesting::withinLimit;
    }

private:
    static constexpr std::uint8_t unseen = 0;
    static constexpr std::uint8_t onPath = 1;
    static constexpr std::uint8_t done = 2;

    struct Frame {
        std::uint64_t object = 0;
        Size references = 0;
        std::uint64_t elementCount = 0;
        std::uint64_t next = 0;
        std::uint64_t values = 0;
    };

    std::uint64_t number(Size at, unsigned width) const
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            value = (value << 8) | static_cast<unsigned char>(m_bytes[at + i]);
        }
        return value;
    }

    /// Finds where `object`'s element references are; false when the object
    /// or its references lie outside the object area.
    bool elements(std::uint64_t object, Frame& frame) const
    {
        const std::uint64_t offset = number(m_table + static_cast<Size>(object) * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_table) {
            return false;
        }
        auto at = static_cast<Size>(offset);
        const auto marker = static_cast<unsigned char>(m_bytes[at]);
        const unsigned kind = marker >> 4;
        if (kind != 0xa && kind != 0xc && kind != 0xd) {
            return true;  // not a container
        }
        std::uint64_t count = marker & 0x0f;
        ++at;
        if (count == 0x0f) {
            if (at >= m_table) {
                return false;
            }
            const auto sizeMarker = static_cast<unsigned char>(m_bytes[at]);
            const unsigned width = 1u << (sizeMarker & 0x0f);
            if ((sizeMarker >> 4) != 0x1 || width > 8 || at + 1 + width > m_table) {
                return false;
            }
            count = number(at + 1, width);
            at += 1 + width;
        }
        if (kind == 0xd) {
            if (count > std::numeric_limits<std::uint64_t>::max() / 2) {
                return false;
            }
            count *= 2;  // the keys, then the values
        }
        if (count > (m_table - at) / m_referenceSize) {
            return false;
        }
        frame.references = at;
        frame.elementCount = count;
        return true;
    }

    std::string_view m_bytes;
    size_t m_limit;
    std::uint64_t m_valueBound;
    unsigned m_offsetSize = 0;
    unsigned m_referenceSize = 0;
    Size m_table = 0;
    std::uint64_t m_count = 0;
};

}  // namespace

Nesting scanNesting(const QByteArray& document, bool binary, int limit)
{
    const std::string_view bytes(document.constData(), static_cast<size_t>(document.size()));
    return binary ? BinaryScan(bytes, limit).run() : scanXml(bytes, limit);
}

}  // namespace lirva::plist
