/*
 * Reads the pictures held in a drawing stream's picture store and turns each wanted one into an
 * image for the importer. readStore walks the top-level records to the drawing group container and
 * then to its store container. It gives one entry per store child: an embedded picture record, an
 * FBSE whose picture sits after its name or at an offset in the delay stream, or an empty slot.
 * PictureDecoder then handles each wanted entry by kind: metafiles are inflated and passed to the
 * metafile converter for SVG, packed bitmaps are wrapped as BMP files and re-encoded as PNG, and
 * other files are sniffed, with PNG and JPEG kept and the rest converted to PNG. Output sizes, or
 * width × height × 4 for converted bitmaps, are charged to a PictureBudget bounded by the import
 * budget's decoded-bytes allowance, and the amount used is taken from that budget afterwards.
 */
#include "import/pub/PictureStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <stdexcept>

#include <zlib.h>

#include "import/picture/BmpDecode.h"
#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"
#include "import/picture/PngEncode.h"
#include "import/pub/LittleEndian.h"

namespace pagora::import::pub {

namespace {

// Record types of the drawing group container, the store container inside it and one store entry
// (FBSE), as compared in readStore.
constexpr std::uint16_t kDggContainer = 0xF000;
constexpr std::uint16_t kBStoreContainer = 0xF001;
constexpr std::uint16_t kFbse = 0xF007;
constexpr std::size_t kMaxStoreEntries = 65536;
// Drawing streams hold a handful of top-level records; this bounds a damaged one's walk.
constexpr std::size_t kMaxTopLevelRecords = 65536;
// Ceiling of 64 MiB on a metafile's declared uncompressed size, checked before inflating;
// kInflatePiece is both the input chunk fed to zlib and the output buffer of each inflate call.
constexpr std::uint64_t kMaxMetafileBytes = 67108864;
constexpr std::size_t kInflatePiece = 8192;

// The 8-byte header gives bodyAt = at + 8 and length, so the next sibling record starts at bodyAt
// + length.
struct RecordHeader {
    std::uint16_t instance = 0;
    std::uint16_t type = 0;
    std::size_t bodyAt = 0; // offset of the body in its stream
    std::size_t length = 0;
};

// The record header at `at`, when the header and its body fit in `limit`.
std::optional<RecordHeader> recordAt(Bytes bytes, std::size_t at, std::size_t limit) {
    // A limit beyond the buffer is refused outright, so a caller's container end can never let
    // reads run past the bytes.
    if (!fitsIn(limit, at, 8) || limit > bytes.size()) return std::nullopt;
    RecordHeader h;
    // Only the top 12 bits of the first word are kept as the instance; the low 4 bits are dropped.
    h.instance = static_cast<std::uint16_t>(readU16(bytes, at) >> 4);
    h.type = readU16(bytes, at + 2);
    h.length = readU32(bytes, at + 4);
    h.bodyAt = at + 8;
    // The body must also fit inside the limit, so a length running past its container gives none
    // rather than a record.
    if (!fitsIn(limit, h.bodyAt, h.length)) return std::nullopt;
    return h;
}

// Every type in this range counts as a picture, including types kindOfRecord does not name; those
// take the FBSE's kind or "unknown".
bool isPictureRecord(std::uint16_t type) {
    return type >= 0xF018 && type <= 0xF117;
}

std::string kindOfRecord(std::uint16_t type) {
    switch (type) {
    case 0xF01A:
        return "emf";
    case 0xF01B:
        return "wmf";
    case 0xF01C:
        return "pict";
    case 0xF01D:
    case 0xF02A:
        return "jpeg";
    case 0xF01E:
        return "png";
    case 0xF01F:
        return "dib";
    case 0xF029:
        return "tiff";
    default:
        return {};
    }
}

// Maps the FBSE's first body byte to a kind; 0 and unlisted codes give an empty string.
std::string kindOfFbse(std::uint8_t type) {
    switch (type) {
    case 2:
        return "emf";
    case 3:
        return "wmf";
    case 4:
        return "pict";
    case 5:
    case 18:
        return "jpeg";
    case 6:
        return "png";
    case 7:
        return "dib";
    case 17:
        return "tiff";
    default:
        return {};
    }
}

// Used for report text and keys, e.g. "emf" becomes "EMF".
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// None is a slot with no picture and is skipped silently, Missing is reported as missing data, and
// Present means `stream` is the buffer that `record`'s offsets refer to.
struct StoreEntry {
    enum class State { None, Missing, Present } state = State::None;
    Bytes stream;
    RecordHeader record;
    std::optional<std::string> name;
    std::string fbseKind;
};

// Thrown only by readStore; readPictures catches it and drops every picture of the file with one
// report.
class StoreCorrupt : public std::runtime_error {
public:
    StoreCorrupt() : std::runtime_error("picture store corrupt") {}
};

// A picture's own failure, with the message that goes in parentheses in the report.
class PictureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when a charge exceeds what is left of the picture budget.
class BudgetExceeded : public std::runtime_error {
public:
    BudgetExceeded() : std::runtime_error("picture budget exceeded") {}
};

// The bytes the pictures of this file may still produce.
class PictureBudget {
public:
    // charge throws before changing anything, so a refused charge leaves both left_ and used_ as
    // they were; used() is what readPictures hands back to the import budget.
    explicit PictureBudget(std::uint64_t left) : left_(left) {}
    void charge(std::uint64_t n) {
        if (n > left_) throw BudgetExceeded();
        left_ -= n;
        used_ += n;
    }
    std::uint64_t used() const { return used_; }

private:
    std::uint64_t left_;
    std::uint64_t used_ = 0;
};

// The UTF-16LE name up to its first zero, as UTF-8 (characters outside the basic plane are kept
// as their surrogate halves' replacement).
std::string decodeName(Bytes bytes) {
    std::string out;
    // Reads 16-bit units in pairs of bytes; an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t c = readU16(bytes, i);
        if (c == 0) break;
        // Surrogates are not paired, so each half becomes U+FFFD on its own; e.g. U+00E9 is below
        // 0x800 and gives the two bytes 0xC3 0xA9.
        const std::uint32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

StoreEntry readFbse(Bytes drawing, const RecordHeader& fbse, std::optional<Bytes> delay) {
    StoreEntry entry;
    // A body shorter than 36 bytes leaves the entry as None, since its fields at 20, 28 and 33
    // cannot be read.
    if (fbse.length < 36) return entry;
    const Bytes body = drawing.subspan(fbse.bodyAt, fbse.length);
    entry.fbseKind = kindOfFbse(body[0]);
    const std::uint32_t dataSize = readU32(body, 20);
    const std::uint32_t delayOffset = readU32(body, 28);
    const std::size_t nameLength = body[33];
    // The name is kept only when it holds at least one UTF-16 unit and fits in the body.
    if (nameLength >= 2 && fitsIn(body.size(), 36, nameLength))
        entry.name = decodeName(body.subspan(36, nameLength));
    // An embedded picture record is looked for right after the name; e.g. a name length of 10 puts
    // it at 46, and a name that does not fit puts it at 36.
    const std::size_t embeddedAt = 36 + (fitsIn(body.size(), 36, nameLength) ? nameLength : 0);
    // The entry's stream is the FBSE body itself, so the embedded record's offsets are relative to
    // that body.
    if (const auto embedded = recordAt(body, embeddedAt, body.size());
        embedded && isPictureRecord(embedded->type)) {
        entry.state = StoreEntry::State::Present;
        entry.stream = body;
        entry.record = *embedded;
        return entry;
    }
    // Kind 0 or a zero data size means no picture is expected, so the entry stays None instead of
    // being reported missing.
    if (body[0] == 0 || dataSize == 0) return entry;
    entry.state = StoreEntry::State::Missing;
    // Without a delay stream the entry stays Missing and decode reports it.
    if (!delay) return entry;
    // The FBSE's offset is used as a position in the delay stream, and the record there must fit
    // inside that stream.
    if (const auto record = recordAt(*delay, delayOffset, delay->size());
        record && isPictureRecord(record->type)) {
        entry.state = StoreEntry::State::Present;
        entry.stream = *delay;
        entry.record = *record;
    }
    return entry;
}

// The store's entries in order, or none when the drawing stream has no store. Throws
// StoreCorrupt when the store's records run past their container.
std::optional<std::vector<StoreEntry>> readStore(Bytes drawing, std::optional<Bytes> delay) {
    // Returns none on the first top-level record that cannot be read, and after
    // kMaxTopLevelRecords records.
    std::size_t at = 0;
    for (std::size_t n = 0; n < kMaxTopLevelRecords; ++n) {
        const auto top = recordAt(drawing, at, drawing.size());
        if (!top) return std::nullopt;
        // `at` moves past the whole record before the type test, so records other than the drawing
        // group container are skipped.
        at = top->bodyAt + top->length;
        if (top->type != kDggContainer) continue;
        const std::size_t end = top->bodyAt + top->length;
        // An unreadable child ends the search of this container only; the outer loop then goes on
        // with the next top-level record.
        for (std::size_t child = top->bodyAt; child < end;) {
            const auto record = recordAt(drawing, child, end);
            if (!record) break;
            child = record->bodyAt + record->length;
            if (record->type != kBStoreContainer) continue;
            std::vector<StoreEntry> entries;
            const std::size_t storeEnd = record->bodyAt + record->length;
            std::size_t pos = record->bodyAt;
            // Inside the store an unreadable item is corruption and throws, and items past
            // kMaxStoreEntries are ignored.
            while (pos < storeEnd && entries.size() < kMaxStoreEntries) {
                const auto item = recordAt(drawing, pos, storeEnd);
                if (!item) throw StoreCorrupt();
                pos = item->bodyAt + item->length;
                if (isPictureRecord(item->type)) {
                    StoreEntry entry;
                    entry.state = StoreEntry::State::Present;
                    entry.stream = drawing;
                    entry.record = *item;
                    entries.push_back(std::move(entry));
                } else if (item->type == kFbse) {
                    entries.push_back(readFbse(drawing, *item, delay));
                } else {
                    // Unrecognised children keep a None slot so positions still match ids, which
                    // readPictures forms as index + 1.
                    entries.push_back(StoreEntry{});
                }
            }
            // Only the first store container found is used.
            return entries;
        }
    }
    return std::nullopt;
}

// A zlib header has method 8 in the low nibble, a window size code of at most 7, and a 16-bit
// value divisible by 31; e.g. 0x78 0x9C is 30876 = 31 × 996.
bool looksLikeZlib(Bytes data) {
    if (data.size() < 2) return false;
    const unsigned b0 = data[0], b1 = data[1];
    return (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
}

// Inflates `data` (zlib or raw Deflate) into at most `cap` bytes, charging every piece of output
// to the budget before it is kept. Throws BudgetExceeded, or PictureFailure for damaged data
// that ends before the cap.
std::vector<std::uint8_t> inflateCapped(Bytes data, std::uint64_t cap, PictureBudget& budget) {
    // 1. zlib or raw Deflate, by the stream's first two bytes.
    // 2. Input in pieces of 8192 bytes; each piece of output is cut to what is left of the cap
    //    and charged before it is kept.
    // 3. Once the cap is reached the rest is ignored; an error before that fails.
    z_stream zs{};
    // Window bits 15 read a zlib header, −15 read raw Deflate.
    if (inflateInit2(&zs, looksLikeZlib(data) ? 15 : -15) != Z_OK)
        throw PictureFailure("compressed data is corrupt");
    std::vector<std::uint8_t> out;
    std::uint8_t piece[kInflatePiece];
    std::size_t inputAt = 0;
    bool failed = false;
    try {
        // Stops once the cap is reached; any input left is ignored.
        while (out.size() < cap) {
            if (zs.avail_in == 0) {
                // Input used up without a stream end ends the loop without failing, keeping what
                // was produced.
                if (inputAt >= data.size()) break;
                const std::size_t n = std::min(kInflatePiece, data.size() - inputAt);
                zs.next_in = const_cast<Bytef*>(data.data() + inputAt);
                zs.avail_in = static_cast<uInt>(n);
                inputAt += n;
            }
            zs.next_out = piece;
            zs.avail_out = sizeof piece;
            const int status = inflate(&zs, Z_NO_FLUSH);
            const std::size_t produced = sizeof piece - zs.avail_out;
            // Output is cut to the cap; e.g. with a cap of 10000 and 8192 bytes kept, a piece of
            // 8192 keeps 1808.
            const std::size_t keep =
                static_cast<std::size_t>(std::min<std::uint64_t>(produced, cap - out.size()));
            // Charged before it is stored, so an overrun throws without growing `out`.
            budget.charge(keep);
            out.insert(out.end(), piece, piece + keep);
            if (status == Z_STREAM_END) break;
            // No progress with no input left just means the next piece must be fed; if there is
            // none, the next pass breaks out.
            if (status == Z_BUF_ERROR && produced == 0 && zs.avail_in == 0) continue;
            if (status != Z_OK && status != Z_BUF_ERROR) {
                failed = true;
                break;
            }
        }
    } catch (...) {
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    // A stream error after the cap is reached is tolerated, since the output is already complete.
    if (failed && out.size() < cap) throw PictureFailure("compressed data is corrupt");
    return out;
}

class PictureDecoder {
public:
    PictureDecoder(PubReport& report, PictureBudget& budget, const MetafileConverter& convert)
        : report_(report), budget_(budget), convert_(convert) {}

    std::optional<PubImage> decode(const std::string& id, const StoreEntry& entry) {
        if (entry.state == StoreEntry::State::Missing) {
            report_.add(ReportSeverity::Dropped, "image.missing",
                        "A picture\u2019s data is missing from the file.");
            return std::nullopt;
        }
        // The record's type decides the kind first, then the FBSE's; "unknown" goes down the
        // bitmap path and on to sniffing.
        std::string kind = kindOfRecord(entry.record.type);
        if (kind.empty()) kind = entry.fbseKind;
        if (kind.empty()) kind = "unknown";
        PubImage image;
        image.id = id;
        image.sourceType = kind;
        image.name = entry.name;
        try {
            const Bytes body = entry.stream.subspan(entry.record.bodyAt, entry.record.length);
            // An odd instance means 32 bytes precede the picture data, an even one 16; e.g.
            // instance 0x46B is odd and skips 32.
            const std::size_t idBytes = entry.record.instance % 2 == 1 ? 32 : 16;
            bool made = false;
            if (kind == "emf" || kind == "wmf" || kind == "pict")
                made = metafile(kind, body, idBytes, image);
            else
                made = bitmap(kind, body, idBytes, image);
            if (!made) return std::nullopt;
            return image;
        } catch (const BudgetExceeded&) {
            report_.add(ReportSeverity::Dropped, "image.budget",
                        "Some pictures were skipped because the pictures in this file are too "
                        "large in total.");
        } catch (const PictureFailure& e) {
            decodeFailed(kind, e.what());
        } catch (const std::bad_alloc&) {
            decodeFailed(kind, "out of memory");
        }
        return std::nullopt;
    }

private:
    void decodeFailed(const std::string& kind, const std::string& message) {
        report_.add(ReportSeverity::Dropped, "image." + kind + ".decode",
                    "A " + upper(kind) + " picture could not be decoded" +
                        (message.empty() ? "." : " (" + message + ")."));
    }

    bool metafile(const std::string& kind, Bytes body, std::size_t idBytes, PubImage& image) {
        // The 34-byte header: uncompressed size, bounds, size in EMU, compressed size,
        // compression and filter.
        if (!fitsIn(body.size(), idBytes, 34)) throw PictureFailure("metafile header is truncated");
        const Bytes header = body.subspan(idBytes, 34);
        // The header is checked before the PICT test, so a truncated PICT fails as truncated
        // rather than unsupported.
        if (kind == "pict") {
            report_.add(ReportSeverity::Dropped, "image.pict.unsupported",
                        "Macintosh PICT pictures are not supported.");
            return false;
        }
        const std::uint32_t uncompressed = readU32(header, 0);
        std::array<std::int32_t, 4> bounds{};
        for (std::size_t i = 0; i < 4; ++i)
            bounds[i] = static_cast<std::int32_t>(readU32(header, 4 + i * 4));
        const auto emuWidth = static_cast<std::int32_t>(readU32(header, 20));
        const auto emuHeight = static_cast<std::int32_t>(readU32(header, 24));
        const std::uint32_t compressedSize = readU32(header, 28);
        const std::uint8_t compression = header[32];
        const Bytes rest = body.subspan(idBytes + 34);
        // The compressed bytes are limited both to the declared size and to what is present.
        const Bytes data = rest.subspan(0, std::min<std::size_t>(compressedSize, rest.size()));
        std::vector<std::uint8_t> plain;
        // Compression 0 is inflated with the declared uncompressed size as its cap; 254 is taken
        // as stored and charged at its length.
        if (compression == 0) {
            if (uncompressed > kMaxMetafileBytes) throw PictureFailure("metafile is too large");
            plain = inflateCapped(data, uncompressed, budget_);
        } else if (compression == 254) {
            budget_.charge(data.size());
            plain.assign(data.begin(), data.end());
        } else {
            throw PictureFailure("unknown compression " + std::to_string(compression));
        }
        if (!convert_) throw PictureFailure("no metafile converter");
        MetafileInput input;
        input.kind = kind;
        input.data = plain;
        // 12700 EMU per point; e.g. 1270000 EMU gives 100 pt, and non-positive sizes give 0.
        input.widthPt = emuWidth > 0 ? emuWidth / 12700.0 : 0;
        input.heightPt = emuHeight > 0 ? emuHeight / 12700.0 : 0;
        // Bounds are passed only when both the horizontal and the vertical pair differ.
        if (bounds[2] != bounds[0] && bounds[3] != bounds[1]) input.bounds = bounds;
        const auto svg = convert_(input);
        // An empty message makes the report read "could not be decoded." with no parentheses.
        if (!svg) throw PictureFailure("");
        const std::string upperKind = upper(kind);
        report_.add(ReportSeverity::Info, "image." + kind + ".converted",
                    upperKind + " pictures were converted to SVG.");
        if (svg->empty)
            report_.add(ReportSeverity::Approx, "image." + kind + ".empty",
                        "Some " + upperKind +
                            " pictures contain nothing that could be converted (for example "
                            "EMF+-only drawings) and will appear blank.");
        if (!svg->skipped.empty()) {
            std::string types;
            for (std::size_t i = 0; i < std::min<std::size_t>(5, svg->skipped.size()); ++i)
                types += (i ? ", " : "") + svg->skipped[i];
            report_.add(ReportSeverity::Approx, "image." + kind + ".partial",
                        "Some " + upperKind +
                            " drawing operations are not supported and were skipped (" + types +
                            ").");
        }
        budget_.charge(svg->svg.size());
        image.mime = "image/svg+xml";
        image.bytes.assign(svg->svg.begin(), svg->svg.end());
        // Points to pixels at 96 dpi, rounded and at least 1; e.g. 72 pt gives 96 px.
        auto pixels = [](double points) {
            return std::max(1, static_cast<int>(std::floor(points * 4 / 3 + 0.5)));
        };
        image.pixelWidth = pixels(svg->widthPt);
        image.pixelHeight = pixels(svg->heightPt);
        return true;
    }

    bool bitmap(const std::string& kind, Bytes body, std::size_t idBytes, PubImage& image) {
        if (!fitsIn(body.size(), idBytes, 1)) throw PictureFailure("picture header is truncated");
        // One byte after the identifier bytes is skipped before the picture data begins.
        const Bytes data = body.subspan(idBytes + 1);
        if (kind == "dib") return dib(data, image);
        return file(data, image);
    }

    // A packed Windows bitmap: header, colour table and bits, checked before anything is
    // charged, then rebuilt as a BMP file for the BMP decoder.
    bool dib(Bytes data, PubImage& image) {
        // 1. Header size, bit depth, compression and colour table size; the header and table
        //    must fit.
        // 2. JPEG or PNG compression: the bits are that file.
        // 3. Size and rows must fit in the bits present before width × height × 4 is charged.
        // 4. A BMP file is formed in memory and decoded.
        if (data.size() < 4) throw PictureFailure("unsupported bitmap");
        const std::uint32_t headerSize = readU32(data, 0);
        std::int64_t width = 0, height = 0;
        std::uint32_t bits = 0, compression = 0;
        std::uint64_t table = 0;
        // The 12-byte header has 16-bit sizes and 3-byte colour entries; e.g. 8 bits gives a table
        // of 3 << 8 = 768 bytes.
        if (headerSize == 12 && data.size() >= 12) {
            width = readU16(data, 4);
            height = static_cast<std::int16_t>(readU16(data, 6));
            bits = readU16(data, 10);
            table = bits <= 8 ? 3ull << bits : 0;
        } else if (headerSize >= 40 && headerSize <= data.size()) {
            width = static_cast<std::int32_t>(readU32(data, 4));
            height = static_cast<std::int32_t>(readU32(data, 8));
            bits = readU16(data, 14);
            compression = readU32(data, 16);
            const std::uint32_t colorsUsed = readU32(data, 32);
            if (colorsUsed > 65536) throw PictureFailure("unsupported bitmap");
            table = 4ull * (colorsUsed != 0 ? colorsUsed : bits <= 8 ? 1ull << bits : 0);
            if (headerSize == 40 && compression == 3) table += 12;
            if (headerSize == 40 && compression == 6) table += 16;
        } else {
            throw PictureFailure("unsupported bitmap");
        }
        // Written as a subtraction so that header plus table cannot overflow.
        if (table > data.size() || headerSize > data.size() - table)
            throw PictureFailure("unsupported bitmap");
        const std::size_t bitsAt = headerSize + static_cast<std::size_t>(table);
        if (headerSize >= 40 && (compression == 4 || compression == 5))
            return file(data.subspan(bitsAt), image);
        // A negative height means rows stored top-down; the row count is its absolute value.
        const std::int64_t rows = height < 0 ? -height : height;
        if (!picture::withinPixelBudget(width, rows) || bits == 0 || bits > 32)
            throw PictureFailure("unsupported bitmap");
        // Each row is padded to 4 bytes; e.g. width 3 at 24 bits is 72 bits, giving (72 + 31) / 32
        // × 4 = 12 bytes.
        const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
        // The bits may fall up to 4 bytes short of stride × rows.
        if (stride * static_cast<std::uint64_t>(rows) > data.size() - bitsAt + 4)
            throw PictureFailure("unsupported bitmap");
        // Charges the decoded RGBA size before any memory is used for decoding.
        budget_.charge(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows) * 4);
        std::vector<std::uint8_t> bmp;
        bmp.reserve(14 + data.size());
        const auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        // 14-byte file header: "BM", the file size, a zero reserved word, and the offset of the
        // bits, 14 + bitsAt.
        bmp.push_back('B');
        bmp.push_back('M');
        put32(static_cast<std::uint32_t>(14 + data.size()));
        put32(0);
        put32(static_cast<std::uint32_t>(14 + bitsAt));
        bmp.insert(bmp.end(), data.begin(), data.end());
        const auto pixels = picture::decodeBmp(bmp);
        if (!pixels) throw PictureFailure("unsupported bitmap");
        report_.add(ReportSeverity::Info, "image.dib.converted",
                    "Bitmap (DIB) pictures were converted to PNG.");
        image.mime = "image/png";
        image.bytes = picture::encodePng(*pixels);
        image.pixelWidth = pixels->width;
        image.pixelHeight = pixels->height;
        return true;
    }

    // A picture file (PNG, JPEG, GIF, BMP, TIFF, WebP): PNG and JPEG are kept, the others
    // converted to PNG.
    bool file(Bytes data, PubImage& image) {
        const auto info = picture::sniffImage(data);
        if (!info) throw PictureFailure("unrecognised image data");
        image.pixelWidth = info->pixelWidth;
        image.pixelHeight = info->pixelHeight;
        // PNG and JPEG are kept unchanged and charged at their own size.
        if (info->mime == "image/png" || info->mime == "image/jpeg") {
            budget_.charge(data.size());
            image.mime = info->mime;
            image.bytes.assign(data.begin(), data.end());
            return true;
        }
        // The subtype names the report keys and text; e.g. "image/gif" gives "gif" and "GIF".
        const std::string sub = info->mime.substr(info->mime.find('/') + 1);
        const std::string upperSub = upper(sub);
        // Charged as width × height × 4 before decoding, so an oversized picture is refused before
        // it is expanded.
        budget_.charge(static_cast<std::uint64_t>(info->pixelWidth) *
                       static_cast<std::uint64_t>(info->pixelHeight) * 4);
        const picture::DecodedPicture decoded = picture::decodeToRgba(data);
        if (!decoded.image) {
            // Only the TIFF decoder says why; the others just fail.
            const bool explained = info->mime == "image/tiff" && !decoded.error.empty();
            report_.add(ReportSeverity::Dropped, "image." + sub + ".decode",
                        !explained ? "A " + upperSub + " picture could not be converted."
                                   : "A " + upperSub +
                                         " picture could not be converted: " + decoded.error);
            return false;
        }
        image.mime = "image/png";
        // The sniffed resolution is passed on to the PNG encoder.
        image.bytes = picture::encodePng(*decoded.image, info->dpi);
        report_.add(ReportSeverity::Info, "image." + sub + ".converted",
                    upperSub + " pictures were converted to PNG.");
        return true;
    }

    PubReport& report_;
    PictureBudget& budget_;
    const MetafileConverter& convert_;
};

} // namespace

// Ids are 1-based store positions as strings; only wanted ids with a non-None entry are decoded, a
// store that is absent gives an empty map silently, and a corrupt store gives one report and an
// empty map.
std::map<std::string, PubImage>
readPictures(std::span<const std::uint8_t> drawingStream,
             std::optional<std::span<const std::uint8_t>> delayStream, PubReport& report,
             const std::set<std::string>& wantedIds, ImportBudget& budget,
             const MetafileConverter& convertMetafile) {
    std::map<std::string, PubImage> pictures;
    std::optional<std::vector<StoreEntry>> entries;
    try {
        entries = readStore(drawingStream, delayStream);
    } catch (const StoreCorrupt&) {
        report.add(ReportSeverity::Dropped, "image.store.corrupt",
                   "The picture store is damaged; pictures could not be read.");
        return pictures;
    }
    if (!entries) return pictures;
    // Pictures may use the smaller of kPictureBytesCap and what the import budget has left of
    // decoded bytes.
    PictureBudget pictureBudget(
        std::min(kPictureBytesCap, budget.remaining(BudgetCounter::DecodedBytes)));
    PictureDecoder decoder(report, pictureBudget, convertMetafile);
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const std::string id = std::to_string(i + 1);
        if (!wantedIds.count(id) || (*entries)[i].state == StoreEntry::State::None) continue;
        if (auto image = decoder.decode(id, (*entries)[i])) pictures.emplace(id, std::move(*image));
    }
    // Only the amount actually used is taken, once, after every picture has been tried, including
    // when the picture budget ran out.
    budget.take(BudgetCounter::DecodedBytes, pictureBudget.used());
    return pictures;
}

// Each call gets a fresh ImportBudget, so requests do not share counts; the converter is moved
// into the returned reader.
PictureReader pictureStoreReader(MetafileConverter convertMetafile) {
    return [convertMetafile = std::move(convertMetafile)](const PictureRequest& request,
                                                          PubReport& report) {
        // A budget of its own whose decoded-bytes allowance is the request's; the importer
        // charges what was used to its own budget afterwards.
        ImportBudget budget(report);
        const std::uint64_t available = budget.remaining(BudgetCounter::DecodedBytes);
        // Lowers the fresh budget's allowance to the request's byteBudget by taking the excess; an
        // allowance already below it is left as it is.
        if (available > request.byteBudget)
            budget.take(BudgetCounter::DecodedBytes, available - request.byteBudget);
        const std::uint64_t before = budget.remaining(BudgetCounter::DecodedBytes);
        std::optional<std::span<const std::uint8_t>> delay;
        if (request.delayStream) delay = std::span<const std::uint8_t>(*request.delayStream);
        std::map<std::string, PubImage> images = readPictures(
            request.drawingStream, delay, report, request.wantedIds, budget, convertMetafile);
        PictureResult result;
        // What readPictures took from this budget, for the importer to charge to its own.
        result.bytesUsed = before - budget.remaining(BudgetCounter::DecodedBytes);
        for (auto& [id, image] : images) {
            PubPicture picture;
            picture.id = id;
            picture.name = image.name.value_or("");
            picture.mime = image.mime;
            // The image bytes are moved into a shared, read-only buffer.
            picture.bytes =
                std::make_shared<const std::vector<std::uint8_t>>(std::move(image.bytes));
            // Sizes of 0 or below are left unset on the picture.
            if (image.pixelWidth > 0) picture.pixelWidth = image.pixelWidth;
            if (image.pixelHeight > 0) picture.pixelHeight = image.pixelHeight;
            result.pictures.emplace(id, std::move(picture));
        }
        return result;
    };
}

} // namespace pagora::import::pub
