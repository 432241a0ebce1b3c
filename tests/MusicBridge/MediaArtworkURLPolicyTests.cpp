#include "MediaArtworkURLPolicy.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

struct URLCase {
    std::string text;
    std::optional<std::string> expected;
};

std::string addressOfLength(std::size_t bytes)
{
    std::string address = "https://lh3.googleusercontent.com/";
    address.append(bytes - address.size(), 'a');
    return address;
}

void PrintTo(const URLCase& row, std::ostream* out)
{
    if (row.text.empty()) {
        *out << "(empty)";
    } else if (row.text.size() > 80) {
        *out << "address of " << row.text.size() << " bytes";
    } else {
        *out << row.text;
    }
}

}  // namespace

class MediaArtworkURLPolicyTests : public ::testing::TestWithParam<URLCase> {};

TEST_P(MediaArtworkURLPolicyTests, ValidatedURL)
{
    EXPECT_EQ(MediaArtworkURLPolicy::validatedURL(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaArtworkURLPolicyTests,
    ::testing::Values(
        URLCase{"https://lh3.googleusercontent.com/abc=w544-h544", "https://lh3.googleusercontent.com/abc=w544-h544"},
        URLCase{"https://i.ytimg.com/vi/x/hqdefault.jpg?sqp=1", "https://i.ytimg.com/vi/x/hqdefault.jpg?sqp=1"},
        URLCase{"https://yt3.ggpht.com/a", "https://yt3.ggpht.com/a"},
        URLCase{"https://ytimg.com/a", "https://ytimg.com/a"},
        URLCase{"https://a.b.ytimg.com/a", "https://a.b.ytimg.com/a"},
        URLCase{"HTTPS://LH3.GOOGLEUSERCONTENT.COM/X", "HTTPS://LH3.GOOGLEUSERCONTENT.COM/X"},
        URLCase{"https://i.ytimg.com:443/a?q=1#part", "https://i.ytimg.com:443/a?q=1"},
        URLCase{"https://i.ytimg.com/a#", "https://i.ytimg.com/a"},
        URLCase{"http://i.ytimg.com/a", std::nullopt},
        URLCase{"ftp://i.ytimg.com/a", std::nullopt},
        URLCase{"//i.ytimg.com/a", std::nullopt},
        URLCase{"https://user@i.ytimg.com/a", std::nullopt},
        URLCase{"https://user:secret@i.ytimg.com/a", std::nullopt},
        URLCase{"https://@i.ytimg.com/a", std::nullopt},
        URLCase{"https://xytimg.com/a", std::nullopt},
        URLCase{"https://ytimg.com.example.net/a", std::nullopt},
        URLCase{"https://example.net/i.ytimg.com", std::nullopt},
        URLCase{"https:///a", std::nullopt},
        URLCase{"https://[::1]/a", std::nullopt},
        URLCase{"https://i.ytimg.com/a b", std::nullopt},
        URLCase{"", std::nullopt},
        URLCase{addressOfLength(2048), addressOfLength(2048)},
        URLCase{addressOfLength(2049), std::nullopt}));

TEST(MediaArtworkURLPolicyTests, AbsentTextGivesNoAddress)
{
    EXPECT_EQ(MediaArtworkURLPolicy::validatedURL(std::nullopt), std::nullopt);
}

TEST(MediaArtworkURLPolicyTests, EmbeddedNulIsRefused)
{
    using namespace std::string_view_literals;
    EXPECT_EQ(MediaArtworkURLPolicy::validatedURL("https://i.ytimg.com/a\0b"sv), std::nullopt);
}
