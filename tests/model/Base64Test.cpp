/*
 * Checks base64 against the RFC 4648 vectors in both directions and the malformed inputs the
 * decoder refuses. It also checks that link filtering admits only web and mail schemes.
 */
#include "model/Base64.h"
#include "model/Links.h"

#include <gtest/gtest.h>

using namespace pagora::model;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
    // RFC 4648's test vectors.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(bytes(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytes(plain)) << encoded;
    }
    // A line break inside the text is skipped while decoding.
    EXPECT_EQ(base64Decode("Zm9v\nYmFy"), bytes("foobar"));
    // Refused: a length that is not a multiple of four, too much padding, data after padding, a
    // bad character, and padding at the start or middle.
    for (const char* bad : {"Zm9", "Z===", "Zg==Zg==", "Zm9v!", "=Zm9", "Zg=a"})
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}

TEST(Links, OnlyWebAndMailAddressesAreAllowed) {
    // Scheme case does not matter, and leading spaces or controls are ignored. An address without
    // a scheme is refused.
    for (const char* good : {"http://a.org", "HTTPS://a.org", " mailto:x@y.z", "\x01https://a"})
        EXPECT_TRUE(isAllowedLink(good)) << good;
    for (const char* bad : {"javascript:alert(1)", " JavaScript:x", "file:///etc/passwd",
                            "data:text/html,x", "a.org", ""})
        EXPECT_FALSE(isAllowedLink(bad)) << bad;
}

} // namespace
