// The converter on small metafiles built here: sizes from headers, saved contexts, pens, text
// escaping, limits and non-finite numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "import/metafile/MetafileConvert.h"

namespace pagora::metafile {
namespace {

using ByteVector = std::vector<std::uint8_t>;

void put16(ByteVector& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(ByteVector& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putFloat(ByteVector& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}

// An EMF: a 108-byte header with the frame (0.01 mm) and a 96 dpi device, the records, EOF.
class EmfBuilder {
public:
    explicit EmfBuilder(std::array<std::int32_t, 4> frame = {0, 0, 10000, 10000}) {
        put32(data_, 1);
        put32(data_, 108);
        for (int i = 0; i < 4; ++i)
            put32(data_, 0); // bounds
        for (std::int32_t v : frame)
            put32(data_, static_cast<std::uint32_t>(v));
        put32(data_, 0x464D4520);
        put32(data_, 0x10000);
        for (int i = 0; i < 2; ++i)
            put32(data_, 0); // bytes, records (not checked)
        put32(data_, 16);    // handles, reserved
        for (int i = 0; i < 3; ++i)
            put32(data_, 0);                    // description, palette
        put32(data_, 1000), put32(data_, 1000); // device pixels
        put32(data_, 264), put32(data_, 264);   // device millimetres: 96 dpi
        for (int i = 0; i < 3; ++i)
            put32(data_, 0);                        // pixel format, OpenGL
        put32(data_, 264000), put32(data_, 264000); // micrometres
    }
    EmfBuilder& record(std::uint32_t type, const ByteVector& params = {}) {
        put32(data_, type);
        put32(data_, static_cast<std::uint32_t>(8 + params.size()));
        data_.insert(data_.end(), params.begin(), params.end());
        return *this;
    }
    ByteVector bytes() const {
        ByteVector out = data_;
        put32(out, 14), put32(out, 20), put32(out, 0), put32(out, 16), put32(out, 20);
        return out;
    }

private:
    ByteVector data_;
};

ByteVector ints(std::initializer_list<std::int32_t> values) {
    ByteVector out;
    for (std::int32_t v : values)
        put32(out, static_cast<std::uint32_t>(v));
    return out;
}

// A stroked line from (0, 0) to (100, 100).
EmfBuilder& line(EmfBuilder& emf) {
    return emf.record(27, ints({0, 0})).record(54, ints({100, 100}));
}

TEST(MetafileConvert, EmfSizeComesFromTheFrame) {
    const MetafileResult r = convertEmf(EmfBuilder({0, 0, 21000, 29700}).bytes());
    EXPECT_NEAR(r.widthPt, 595.28, 0.005);
    EXPECT_NEAR(r.heightPt, 841.89, 0.005);
}

TEST(MetafileConvert, WmfSizeComesFromThePlaceableHeader) {
    ByteVector wmf;
    put32(wmf, 0x9AC6CDD7);
    put16(wmf, 0);
    for (std::uint32_t v : {0u, 0u, 1440u, 720u, 1440u})
        put16(wmf, v);
    put32(wmf, 0), put16(wmf, 0); // reserved, checksum
    for (std::uint32_t v : {1u, 9u, 0x300u})
        put16(wmf, v);
    put32(wmf, 12), put16(wmf, 0), put32(wmf, 0), put16(wmf, 0); // size, objects, max, members
    put32(wmf, 3), put16(wmf, 0);                                // EOF
    const MetafileResult r = convertWmf(wmf);
    EXPECT_DOUBLE_EQ(r.widthPt, 72);
    EXPECT_DOUBLE_EQ(r.heightPt, 36);
}

TEST(MetafileConvert, SavedContextsStopAtTheLimitAndRestoreTheLast) {
    EmfBuilder emf;
    emf.record(38, ints({1, 0, 1, 0, 0x0000FF})); // pen 1: red
    emf.record(38, ints({2, 0, 1, 0, 0xFF0000})); // pen 2: blue
    emf.record(38, ints({3, 0, 1, 0, 0x00FF00})); // pen 3: green
    emf.record(37, ints({1}));
    for (int i = 0; i < 1024; ++i)
        emf.record(33);
    emf.record(37, ints({2}));
    for (int i = 0; i < 100; ++i)
        emf.record(33); // beyond the limit: not saved
    emf.record(37, ints({3}));
    emf.record(34, ints({-1})); // the last saved context has the red pen
    line(emf);
    const MetafileResult r = convertEmf(emf.bytes());
    EXPECT_NE(r.svg.find("stroke=\"#ff0000\""), std::string::npos) << r.svg;
}

TEST(MetafileConvert, GeometricPenTakesItsCapAndJoin) {
    EmfBuilder emf;
    // EXTCREATEPEN: handle, bitmap offsets and sizes, style geometric | flat cap | miter join,
    // width 10, solid brush, black, no hatch, no style entries.
    emf.record(95, ints({1, 0, 0, 0, 0, 0x00012200, 10, 0, 0, 0, 0}));
    emf.record(37, ints({1}));
    line(emf);
    const MetafileResult r = convertEmf(emf.bytes());
    EXPECT_NE(r.svg.find("stroke-linecap=\"butt\""), std::string::npos) << r.svg;
    EXPECT_NE(r.svg.find("stroke-linejoin=\"miter\" stroke-miterlimit=\"10\""), std::string::npos);
    EXPECT_NE(r.svg.find("stroke-width=\"10\""), std::string::npos);
}

TEST(MetafileConvert, OnlyCommentsGiveAnEmptyDrawing) {
    EmfBuilder emf;
    emf.record(70, ints({8, 0x2B464D45, 0x4001})); // an EMF+ comment
    const MetafileResult r = convertEmf(emf.bytes());
    EXPECT_EQ(r.elements, 0u);
    EXPECT_EQ(r.svg.find("<path"), std::string::npos);
    EXPECT_TRUE(r.unsupportedTypes.empty());
}

// Text written into the SVG is escaped, and lone surrogates and characters XML forbids are
// dropped, so the SVG always parses.
TEST(MetafileConvert, TextIsEscapedAndCleaned) {
    const std::u16string text = u"a<&\"b\xD800"
                                u"c\x0001";
    ByteVector params = ints({0, 0, 0, 0, 1, 0, 0}); // bounds, graphics mode, scales
    for (std::int32_t v : {10, 20, static_cast<std::int32_t>(text.size()), 76, 0, 0, 0, 0, 0, 0})
        put32(params, static_cast<std::uint32_t>(v)); // reference, count, offset, options, rect, dx
    for (char16_t c : text)
        put16(params, c);
    params.resize((params.size() + 3) / 4 * 4);
    EmfBuilder emf;
    emf.record(84, params);
    const MetafileResult r = convertEmf(emf.bytes());
    EXPECT_NE(r.svg.find(">a&lt;&amp;&quot;bc</text>"), std::string::npos) << r.svg;
}

TEST(MetafileConvert, TooManyRecordsIsAnError) {
    EmfBuilder emf;
    for (int i = 0; i < 2000001; ++i)
        emf.record(18, ints({1}));
    try {
        convertEmf(emf.bytes());
        FAIL() << "no error";
    } catch (const MetafileError& e) {
        EXPECT_STREQ(e.what(), "EMF has too many records.");
    }
}

TEST(MetafileConvert, NonFiniteTransformsWriteNoNonFiniteNumbers) {
    EmfBuilder emf;
    ByteVector xform;
    for (float f : {std::numeric_limits<float>::infinity(), 0.0f, 0.0f,
                    std::numeric_limits<float>::quiet_NaN(), 1e38f, -1e38f})
        putFloat(xform, f);
    emf.record(35, xform);
    line(emf);
    const MetafileResult r = convertEmf(emf.bytes());
    EXPECT_EQ(r.svg.find("nan"), std::string::npos) << r.svg;
    EXPECT_EQ(r.svg.find("inf"), std::string::npos) << r.svg;
}

TEST(MetafileConvert, WrongKindsAreRefused) {
    const ByteVector junk(200, 0x41);
    try {
        convertEmf(junk);
        FAIL();
    } catch (const MetafileError& e) {
        EXPECT_STREQ(e.what(), "Not an Enhanced Metafile.");
    }
    try {
        convertWmf(junk);
        FAIL();
    } catch (const MetafileError& e) {
        EXPECT_STREQ(e.what(), "Not a Windows Metafile.");
    }
    ByteVector truncated;
    put32(truncated, 0x9AC6CDD7);
    truncated.resize(30, 0);
    try {
        convertWmf(truncated);
        FAIL();
    } catch (const MetafileError& e) {
        EXPECT_STREQ(e.what(), "WMF header is truncated.");
    }
}

} // namespace
} // namespace pagora::metafile
