/*
 * Reads a chunked text stream into stories made of paragraphs and runs. read walks the chunk index
 * first, then loads fonts, colours, styles, the UTF-16 text, story lengths and ids, and the
 * character and paragraph formatting pages. buildStory only looks these up by character position,
 * so they must be loaded first. Every count taken from the stream is capped by a constant or by
 * the import budget. A damaged or oversized stream therefore gives partial text plus report
 * entries rather than a failure.
 */
#include "import/pub/TextStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "import/pub/PropertyBlock.h"
#include "import/pub/TextDecoding.h"

namespace pagora::import::pub {

namespace {

constexpr std::size_t kIndexStart = 24;
// These caps bound loops and allocations driven by counts read from the stream, whatever those
// counts say.
constexpr std::size_t kMaxIndexBlocks = 65536;
constexpr std::size_t kMaxChunks = 200000;
constexpr std::uint32_t kMaxItems = 100000;
// readSequence reads child blocks only down to this many nesting levels.
constexpr int kMaxNesting = 8;
// A formatting page is read as at most this many bytes, even when its chunk is longer.
constexpr std::size_t kFormatPageSize = 512;
constexpr std::size_t kMaxTabStops = 64;

// One index entry: a four-byte name, an id that separates chunks sharing a name, and a byte range
// already cut to the stream's end.
struct ChunkEntry {
    std::string name;
    std::uint16_t id = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Rounds half up to three decimals: 12.3456 becomes 12.346.
double round3(double value) {
    return std::floor(value * 1000 + 0.5) / 1000;
}

// Converts EMU to points, rounded to three decimals.
double emuToPt(double emu) {
    return round3(emu / kEmuPerPoint);
}

// Holds one stream and everything read from it during a single read call. The members are filled
// in the order read uses, and buildStory depends on all of them being ready.
class TextReader {
public:
    TextReader(Bytes stream, const TextContext& context, PubReport& report, ImportBudget& budget)
        : s_(stream), context_(context), report_(report), budget_(budget) {}

    PubText read();

private:
    // Reading the chunk index, plexes and block lists.
    void readIndex();
    const ChunkEntry* chunk(std::string_view name, std::optional<std::uint16_t> id = {}) const;
    std::vector<std::pair<std::size_t, std::size_t>> plex(const ChunkEntry& c) const;
    std::u16string plexString(std::pair<std::size_t, std::size_t> item) const;
    BlockList readList(std::size_t at, std::size_t end);
    BlockList readSequence(std::size_t begin, std::size_t end, int depth);
    void malformed();

    // Formatting.
    struct CharFormat {
        PubCharProps props;
        // Value of block 0. buildStory treats 2 as an inline object and 5 as a field character.
        int special = 0;
    };
    CharFormat charFormat(const BlockList& blocks);
    PubParaProps paraFormat(const BlockList& blocks, std::optional<std::uint32_t>& styleIndex);
    std::optional<PubColorValue> colorFromIndex(std::uint32_t index);
    void readColors();
    void readStyles(PubText& text);
    // A run without properties has no format.
    static constexpr std::size_t kNoFormat = static_cast<std::size_t>(-1);
    // Runs are kept sorted by end, so the run covering character p is the first whose end is
    // greater than p.
    struct Run {
        std::uint32_t end = 0; // character index, exclusive
        // An index into charFormats_ or paraFormats_, depending on which run list holds the run.
        std::size_t format = kNoFormat;
    };
    void readRuns(std::string_view name, bool character, std::vector<Run>& runs);
    const Run* runAt(const std::vector<Run>& runs, std::uint32_t p) const;

    // Stories.
    struct KeyedList {
        // Keys are character offsets within a story. data is where the 4-byte values start, one
        // per key. end bounds every read.
        std::vector<std::uint32_t> keys;
        std::size_t data = 0;
        std::size_t end = 0;
    };
    KeyedList keyedList(const ChunkEntry* c);
    PubStory buildStory(std::uint32_t start, std::uint32_t length, std::uint16_t index);
    void finishParagraph(PubParagraph& paragraph);
    void mapSymbols(PubParagraph& paragraph);

    // The whole stream; every offset held by the members below is absolute within it.
    Bytes s_;
    const TextContext& context_;
    PubReport& report_;
    ImportBudget& budget_;
    std::vector<ChunkEntry> chunks_;
    // Palette entries in list order; an entry is empty when its list has no 4-byte block with id
    // 1.
    std::vector<std::optional<std::uint32_t>> colors_;
    std::vector<std::string> fonts_;
    // Byte offset of the TEXT chunk; formatting pages store run ends as absolute byte offsets,
    // which are converted relative to it.
    std::size_t textOffset_ = 0;
    std::u16string text_;
    std::vector<CharFormat> charFormats_;
    std::vector<PubParaProps> paraFormats_;
    // Parallel to paraFormats_: the style index read with each paragraph format, if any.
    std::vector<std::optional<std::uint32_t>> paraStyleIndex_;
    std::vector<Run> charRuns_, paraRuns_;
    // Ids of the styles actually read, so paragraphs only point at styles that exist.
    std::set<std::string> styleIds_;
    // Set once the property block budget is spent. From then on, each readSequence call returns at
    // once.
    bool blocksExhausted_ = false;
};

void TextReader::malformed() {
    report_.add(ReportSeverity::Approx, "text.quill.malformed",
                "Some text formatting could not be read and was ignored.");
}

void TextReader::readIndex() {
    // 1. Index blocks chain from byte 24: an entry count at +2, the next block at +4 and
    //    24-byte entries from +8.
    // 2. The chain stops at a repeated block, after the block limit or at a block that does not
    //    fit; entries that start outside the stream are dropped and lengths cut at its end.
    std::set<std::size_t> seen;
    std::size_t at = kIndexStart;
    // Offsets already walked are kept in seen, so a next pointer back to an earlier block ends the
    // walk.
    while (seen.size() < kMaxIndexBlocks && fitsIn(s_.size(), at, 8) && seen.insert(at).second) {
        const std::size_t count = readU16(s_, at + 2);
        const std::uint32_t next = readU32(s_, at + 4);
        // The entry cap counts entries across all index blocks together.
        for (std::size_t i = 0; i < count && chunks_.size() < kMaxChunks; ++i) {
            const std::size_t e = at + 8 + i * 24;
            if (!fitsIn(s_.size(), e, 24)) break;
            ChunkEntry entry;
            // The name is kept as its four raw bytes, so lookups must include any padding, as with
            // "PL  ".
            entry.name.assign(reinterpret_cast<const char*>(s_.data() + e + 2), 4);
            entry.id = readU16(s_, e + 6);
            entry.offset = readU32(s_, e + 16);
            entry.length = readU32(s_, e + 20);
            if (entry.offset >= s_.size()) continue;
            entry.length = std::min(entry.length, s_.size() - entry.offset);
            chunks_.push_back(std::move(entry));
        }
        if (next == 0xFFFFFFFF) break;
        at = next;
    }
}

// Returns the first entry in index order with this name, and this id when one is given; returns
// nullptr when there is none.
const ChunkEntry* TextReader::chunk(std::string_view name, std::optional<std::uint16_t> id) const {
    for (const ChunkEntry& c : chunks_) {
        if (c.name == name && (!id || c.id == *id)) return &c;
    }
    return nullptr;
}

// A plex holds a count at +4 and 32-bit start offsets from +20, each relative to +20. Item i spans
// from its start to the next start, and the last item ends at the chunk end. A start outside the
// chunk, or one below the previous start, ends the list. For example, with base 1000, offsets 4
// and 10, and chunk end 1030, the items are [1004,1010) and [1010,1030).
std::vector<std::pair<std::size_t, std::size_t>> TextReader::plex(const ChunkEntry& c) const {
    std::vector<std::pair<std::size_t, std::size_t>> items;
    if (c.length < 24) return items;
    const std::size_t end = c.offset + c.length;
    const std::uint32_t count = std::min<std::uint32_t>(
        {readU32(s_, c.offset + 4), kMaxItems, static_cast<std::uint32_t>((c.length - 20) / 4)});
    const std::size_t base = c.offset + 20;
    std::vector<std::size_t> starts;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t start = base + readU32(s_, base + 4 * i);
        if (start >= end || (!starts.empty() && start < starts.back())) break;
        starts.push_back(start);
    }
    for (std::size_t i = 0; i < starts.size(); ++i)
        items.emplace_back(starts[i], i + 1 < starts.size() ? starts[i + 1] : end);
    return items;
}

// Reads a 16-bit unit count, then that many UTF-16 units. The count is capped at 256 and at what
// the item holds: a 10-byte item yields at most 4 units, whatever its count says.
std::u16string TextReader::plexString(std::pair<std::size_t, std::size_t> item) const {
    const auto [begin, end] = item;
    if (end - begin < 2) return {};
    const std::size_t length =
        std::min<std::size_t>({readU16(s_, begin), 256, (end - begin - 2) / 2});
    std::u16string out;
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(static_cast<char16_t>(readU16(s_, begin + 2 + 2 * i)));
    return out;
}

// A list starts with a 32-bit byte length that includes itself. A length past end is cut to end,
// and one below 4 gives an empty list. For example, a length of 12 at 100 means blocks are read
// from 104 to 112.
BlockList TextReader::readList(std::size_t at, std::size_t end) {
    end = std::min(end, s_.size());
    if (at >= end || end - at < 4) return {};
    const std::uint32_t length = readU32(s_, at);
    if (length < 4) return {};
    const std::size_t listEnd = length > end - at ? end : at + length;
    return readSequence(at + 4, listEnd, 0);
}

// Each block is an id byte and a type byte, then either a fixed-size payload or a 32-bit length
// (counting itself) followed by contents. Type 0xC0 contents are kept as text; other variable
// blocks hold child blocks one level deeper. Every block costs one unit of budget. A damaged block
// ends the sequence, keeping the blocks read before it.
BlockList TextReader::readSequence(std::size_t begin, std::size_t end, int depth) {
    BlockList blocks;
    std::size_t at = begin;
    while (at < end) {
        if (blocksExhausted_) break;
        if (budget_.take(BudgetCounter::PropertyBlocks, 1) == 0) {
            blocksExhausted_ = true;
            break;
        }
        if (end - at < 2) {
            malformed();
            break;
        }
        PropertyBlock block;
        block.id = s_[at];
        block.type = s_[at + 1];
        const BlockTypeInfo info = blockTypeInfo(block.type);
        if (info.kind == BlockTypeKind::Unknown) {
            // An unknown type stops the sequence; it is reported only when bytes beyond its own
            // two header bytes remain.
            if (end - at > 2) malformed();
            break;
        }
        at += 2;
        if (info.kind == BlockTypeKind::Fixed) {
            if (info.size > end - at) {
                malformed();
                break;
            }
            // Fixed sizes 2 and 4 fill value, size 0 stores nothing, and sizes above 4 keep the
            // raw bytes as data.
            if (info.size == 2) block.value = readU16(s_, at);
            if (info.size == 4) block.value = readU32(s_, at);
            if (info.size > 4) {
                block.payload = BlockPayload::Data;
                block.bytes = s_.subspan(at, info.size);
            }
            at += info.size;
        } else {
            if (end - at < 4) {
                malformed();
                break;
            }
            const std::uint32_t length = readU32(s_, at);
            if (length < 4 || length > end - at) {
                malformed();
                break;
            }
            if (block.type == 0xC0) {
                block.payload = BlockPayload::Text;
                block.bytes = s_.subspan(at + 4, length - 4);
            } else {
                block.payload = BlockPayload::Children;
                // Past kMaxNesting levels the block is still kept, but without children.
                if (depth + 1 < kMaxNesting)
                    block.children = readSequence(at + 4, at + length, depth + 1);
            }
            at += length;
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// A flag block (no payload) or a non-zero number.
bool isTrue(const PropertyBlock& block) {
    if (block.payload != BlockPayload::Number) return false;
    const BlockTypeInfo info = blockTypeInfo(block.type);
    // For example, a 4-byte block holding 0 is false, while a zero-size block of Number payload is
    // true.
    return (info.kind == BlockTypeKind::Fixed && info.size == 0) || block.value != 0;
}

// True only for fixed-size blocks of 1 to 4 bytes; flags, data blocks and variable blocks are
// excluded.
bool hasPayload(const PropertyBlock& block) {
    const BlockTypeInfo info = blockTypeInfo(block.type);
    return info.kind == BlockTypeKind::Fixed && info.size > 0 && info.size <= 4;
}

// Several codes share a name, and any code not listed gives "other".
const char* underlineKind(std::uint32_t low) {
    switch (low) {
    case 0:
        return "none";
    case 1:
        return "single";
    case 2:
        return "words";
    case 3:
        return "double";
    case 4:
    case 17:
        return "dotted";
    case 6:
        return "thick";
    case 7:
    case 18:
    case 21:
    case 22:
        return "dash";
    case 9:
    case 19:
        return "dotDash";
    case 10:
    case 20:
        return "dotDotDash";
    case 11:
    case 16:
        return "wave";
    case 23:
        return "doubleWave";
    default:
        return "other";
    }
}

// Resolves a text colour through the palette. An index with the top bit set gives no colour and no
// report. Missing entries, and values whose top byte is neither 0 nor 8, are reported and give no
// colour. A top byte of 8 passes the low 24 bits to the context's resolver. A top byte of 0 holds
// red in the low byte: 0x000080FF gives red 1.0, green about 0.502 and blue 0.
std::optional<PubColorValue> TextReader::colorFromIndex(std::uint32_t index) {
    if (index >= 0x80000000u) return std::nullopt;
    auto unresolved = [this] {
        report_.add(ReportSeverity::Approx, "text.color.unresolved",
                    "Some text colours could not be resolved and use the default colour.");
        return std::optional<PubColorValue>();
    };
    if (index >= colors_.size() || !colors_[index]) return unresolved();
    const std::uint32_t v = *colors_[index];
    const std::uint32_t top = v >> 24;
    if (top == 8) {
        auto c = context_.resolveColor ? context_.resolveColor(v & 0xFFFFFF) : std::nullopt;
        if (!c) return unresolved();
        return c;
    }
    if (top == 0) {
        PubColorValue c;
        c.rgb = {(v & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0};
        return c;
    }
    return unresolved();
}

// Makes one pass over the blocks in order, so a later block with the same id overrides an earlier
// one. Unknown ids are ignored, and fields with no block stay unset.
TextReader::CharFormat TextReader::charFormat(const BlockList& blocks) {
    CharFormat out;
    PubCharProps& p = out.props;
    for (const PropertyBlock& b : blocks) {
        switch (b.id) {
        case 0:
            out.special = static_cast<int>(b.value);
            break;
        case 2:
            p.bold = isTrue(b);
            break;
        case 3:
            p.italic = isTrue(b);
            break;
        case 4:
            p.outline = isTrue(b);
            break;
        case 5:
            p.shadow = isTrue(b);
            break;
        case 12:
            // The value is read as signed, so a size with the top bit set is ignored like zero.
            if (hasPayload(b) && static_cast<std::int32_t>(b.value) > 0)
                p.sizePt = emuToPt(static_cast<std::int32_t>(b.value));
            break;
        case 15:
            p.superSub = b.value == 1 ? "super" : b.value == 2 ? "sub" : "none";
            break;
        case 18:
            // Only the low 16 bits form the identifier. An identifier the table lacks stores an
            // empty tag. The ones languageTag rejects leave lang unset.
            if (auto tag = languageTag(b.value & 0xFFFF)) p.lang = *tag;
            break;
        case 19:
            p.smallCaps = isTrue(b);
            break;
        case 20:
            p.allCaps = isTrue(b);
            break;
        case 22:
            p.emboss = isTrue(b);
            break;
        case 23:
            p.engrave = isTrue(b);
            break;
        case 30:
            p.underline = underlineKind(b.value & 0xFF);
            break;
        case 32:
            if (static_cast<std::int32_t>(b.value) > 0)
                p.scale = static_cast<std::int32_t>(b.value) / 10.0;
            break;
        case 36: {
            // Among children with ids 0 to 4 whose first child holds a number, the lowest id wins,
            // and its value indexes fonts_. For example, with children 3 and 1, child 1 is used.
            // An index past the font list leaves the font unset.
            std::optional<std::pair<int, std::uint32_t>> best;
            for (const PropertyBlock& child : b.children) {
                if (child.id > 4 || child.children.empty() || !hasPayload(child.children[0]))
                    continue;
                if (!best || child.id < best->first) best = {{child.id, child.children[0].value}};
            }
            if (best && best->second < fonts_.size()) p.fontName = fonts_[best->second];
            break;
        }
        case 46:
            if (hasPayload(b)) {
                // Blocks 46 and 68 both set the colour, and the later one in the list wins. A
                // colour that cannot be resolved leaves any earlier one in place.
                if (auto c = colorFromIndex(b.value)) p.color = c;
            }
            break;
        case 68:
            for (const PropertyBlock& child : b.children) {
                if (child.id == 0 && hasPayload(child)) {
                    if (auto c = colorFromIndex(child.value)) p.color = c;
                    break;
                }
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// Makes one pass over the blocks, like charFormat. Blocks 6, 8, 21, 45, 87 and 88 are only
// remembered during the pass, because the list and drop cap are built afterwards from several of
// them together. styleIndex is written only when block 25 is present.
PubParaProps TextReader::paraFormat(const BlockList& blocks,
                                    std::optional<std::uint32_t>& styleIndex) {
    PubParaProps p;
    // Reads the value as signed 32-bit, so indents and tab positions can be negative.
    auto signedOf = [](const PropertyBlock& b) {
        return static_cast<double>(static_cast<std::int32_t>(b.value));
    };
    const PropertyBlock* listIndent = nullptr;
    const PropertyBlock* listBlock = nullptr;
    const PropertyBlock* prefixKind = nullptr;
    std::optional<std::uint32_t> listStart, dropLines, dropChars;
    for (const PropertyBlock& b : blocks) {
        switch (b.id) {
        case 4: {
            const std::uint32_t a = b.value & 0xFF;
            p.align = a == 1               ? "right"
                      : a == 2             ? "center"
                      : (a == 3 || a == 6) ? "justify"
                                           : "left";
            break;
        }
        case 6:
            listIndent = &b;
            break;
        case 8:
            dropLines = b.value;
            break;
        case 12:
            p.firstLineIndentPt = emuToPt(signedOf(b));
            break;
        case 13:
            p.leftIndentPt = emuToPt(signedOf(b));
            break;
        case 14:
            p.rightIndentPt = emuToPt(signedOf(b));
            break;
        case 18:
            // Negative spacing is clamped to 0.
            p.spaceBeforePt = emuToPt(std::max(0.0, signedOf(b)));
            break;
        case 19:
            p.spaceAfterPt = emuToPt(std::max(0.0, signedOf(b)));
            break;
        case 21:
            listStart = b.value;
            break;
        case 25:
            styleIndex = b.value;
            break;
        case 45:
            dropChars = b.value;
            break;
        case 50: {
            std::vector<PubTabStop> stops;
            for (const PropertyBlock& group : b.children) {
                if (group.id != 40) continue;
                for (const PropertyBlock& entry : group.children) {
                    std::optional<double> position;
                    std::uint32_t flags = 0;
                    for (const PropertyBlock& field : entry.children) {
                        if (field.id == 0 && hasPayload(field)) position = signedOf(field);
                        if (field.id == 1) flags = field.value;
                    }
                    // Entries with no position are skipped. At most 64 stops are kept, taken in
                    // block order before sorting.
                    if (!position || stops.size() >= kMaxTabStops) continue;
                    const std::uint32_t a = flags & 0xFF;
                    stops.push_back({emuToPt(*position),
                                     a == 1   ? "right"
                                     : a == 2 ? "center"
                                     : a == 3 ? "decimal"
                                              : "left",
                                     ""});
                }
            }
            // stable_sort keeps stops at equal positions in the order they were read.
            std::stable_sort(stops.begin(), stops.end(),
                             [](const PubTabStop& a, const PubTabStop& c) {
                                 return a.positionPt < c.positionPt;
                             });
            p.tabStops = std::move(stops);
            break;
        }
        case 52: {
            const double v = b.value;
            // When the low two bits are 2, the value less 2, divided by 96 points' worth of EMU,
            // is a line count. Otherwise the value less its low bit, divided by 8, is an EMU
            // distance given in points.
            if ((b.value & 3) == 2)
                p.lineSpacing = PubLineSpacing{"lines", round3((v - 2) / (96 * kEmuPerPoint))};
            else
                p.lineSpacing =
                    PubLineSpacing{"points", round3((v - (b.value & 1)) / 8 / kEmuPerPoint)};
            break;
        }
        case 87:
            listBlock = &b;
            break;
        case 88:
            prefixKind = &b;
            break;
        default:
            break;
        }
    }
    if (listBlock) {
        PubList list;
        // Without block 6, the indent falls back to the size of the first-line indent, or 0 when
        // that is unset.
        list.indentPt = listIndent ? std::abs(emuToPt(signedOf(*listIndent)))
                                   : std::abs(p.firstLineIndentPt.value_or(0));
        std::uint32_t format = 0, bullet = 0;
        for (const PropertyBlock& child : listBlock->children) {
            if (child.id == 0) format = child.value;
            if (child.id == 1) bullet = child.value & 0xFFFF;
        }
        // A non-zero bullet from child 1 makes a bullet list, and numbering fields are then not
        // set.
        if (bullet != 0) {
            list.type = "bullet";
            list.bullet = bullet;
        } else {
            list.type = "number";
            switch (format) {
            case 0:
            case 22:
                list.format = "decimal";
                break;
            case 1:
                list.format = "upperRoman";
                break;
            case 2:
                list.format = "lowerRoman";
                break;
            case 3:
                list.format = "upperAlpha";
                break;
            case 4:
                list.format = "lowerAlpha";
                break;
            default:
                list.format = "decimal";
                report_.add(ReportSeverity::Approx, "text.list.numberFormat",
                            "Some list numbering formats are not supported and were imported as "
                            "decimal numbers.");
                break;
            }
            static const char* const kAffixes[][2] = {
                {"", ")"}, {"(", ")"}, {"", "."},    {"", ""},       {"", "]"},
                {"", ":"}, {"[", "]"}, {"- ", " -"}, {"", "\u3001"},
            };
            // Kind 3, which is also the default without block 88, leaves prefix and suffix unset,
            // as does any kind past the table. For example, kind 2 gives "" and ".".
            const std::uint32_t kind = prefixKind ? prefixKind->value : 3;
            if (kind < std::size(kAffixes) && kind != 3) {
                list.prefix = kAffixes[kind][0];
                list.suffix = kAffixes[kind][1];
            }
            // The start defaults to 1 and is capped at 1000000, so it fits an int.
            list.start = static_cast<int>(std::min<std::uint32_t>(listStart.value_or(1), 1000000));
        }
        p.list = list;
    }
    // A drop cap needs more than one line. Lines are capped at 20, and characters are clamped to
    // 1..50 with a default of 1.
    if (dropLines && *dropLines > 1) {
        p.dropCap =
            PubDropCap{static_cast<int>(std::min<std::uint32_t>(*dropLines, 20)),
                       static_cast<int>(std::clamp<std::uint32_t>(dropChars.value_or(1), 1, 50))};
    }
    return p;
}

// The chunk holds a count, then lists from byte 12. Each list adds one entry, a colour value or an
// empty slot, so palette indexes follow list positions. Reading stops at a length below 4 or at a
// list that runs past the chunk.
void TextReader::readColors() {
    const ChunkEntry* c = chunk("PL  ");
    if (!c || c->length < 4) return;
    const std::size_t end = c->offset + c->length;
    const std::uint32_t count = std::min<std::uint32_t>(readU32(s_, c->offset), kMaxItems);
    std::size_t at = c->offset + 12;
    for (std::uint32_t i = 0; i < count && fitsIn(end, at, 4); ++i) {
        const std::uint32_t length = readU32(s_, at);
        if (length < 4) break;
        std::optional<std::uint32_t> value;
        for (const PropertyBlock& b : readList(at, end)) {
            if (b.id == 1 && blockTypeInfo(b.type).size == 4) {
                value = b.value;
                break;
            }
        }
        colors_.push_back(value);
        // A list that overruns the chunk still adds its entry, read from the part that fits,
        // before reading stops.
        if (length > end - at) break;
        at += length;
    }
}

void TextReader::readStyles(PubText& text) {
    // Chunk 0: names; chunk 1: (character, paragraph) list pairs; chunk 2: (based-on and
    // character list, paragraph list) pairs. The style count is half the larger pair plex.
    auto stsh = [this](std::uint16_t id, std::size_t position) -> const ChunkEntry* {
        // Prefers the STSH chunk carrying this id. Failing that, it takes the STSH chunk at this
        // position in index order.
        if (const ChunkEntry* c = chunk("STSH", id)) return c;
        std::size_t n = 0;
        for (const ChunkEntry& c : chunks_) {
            if (c.name != "STSH") continue;
            if (n++ == position) return &c;
        }
        return nullptr;
    };
    const ChunkEntry* names = stsh(0, 0);
    const ChunkEntry* formats = stsh(1, 1);
    const ChunkEntry* links = stsh(2, 2);
    const auto nameItems = names ? plex(*names) : decltype(plex(*names)){};
    const auto formatItems = formats ? plex(*formats) : decltype(nameItems){};
    const auto linkItems = links ? plex(*links) : decltype(nameItems){};
    // For example, 6 format items and 4 link items give 3 styles.
    const std::size_t count = std::max(formatItems.size(), linkItems.size()) / 2;
    std::vector<std::optional<std::int32_t>> basedOnRaw(count);
    for (std::size_t n = 0; n < count; ++n) {
        PubParagraphStyle style;
        style.id = std::to_string(n);
        std::optional<std::uint32_t> ignored;
        auto listAt = [&](const auto& items, std::size_t i, std::size_t skip) -> BlockList {
            if (i >= items.size()) return {};
            return readList(items[i].first + skip, items[i].second);
        };
        if (2 * n + 1 < formatItems.size() || 2 * n < formatItems.size()) {
            // Even items are character lists and odd items paragraph lists; both start 2 bytes
            // into the item.
            style.chars = charFormat(listAt(formatItems, 2 * n, 2)).props;
            style.para = paraFormat(listAt(formatItems, 2 * n + 1, 2), ignored);
        }
        std::optional<std::int32_t> stored;
        if (2 * n < linkItems.size()) {
            const auto [b, e] = linkItems[2 * n];
            // In link items the based-on index is the signed value at +2, and the lists start 10
            // bytes in. Their properties are passed to mergeProps along with those from the format
            // chunk.
            if (e - b >= 6) stored = static_cast<std::int32_t>(readU32(s_, b + 2));
            mergeProps(style.chars, charFormat(listAt(linkItems, 2 * n, 10)).props);
            mergeProps(style.para, paraFormat(listAt(linkItems, 2 * n + 1, 10), ignored));
        }
        // A based-on index is kept only when it names another style in range; negative and self
        // references are dropped.
        if (stored && *stored >= 0 && static_cast<std::size_t>(*stored) < count &&
            static_cast<std::size_t>(*stored) != n)
            style.basedOn = std::to_string(*stored);
        if (n < nameItems.size()) {
            style.name = utf16ToUtf8(plexString(nameItems[n]));
            while (!style.name.empty() && style.name.back() == '\0')
                style.name.pop_back();
            // An empty name becomes "Normal" when the stored index is -1 or missing. Otherwise it
            // becomes "Publisher style" plus the magnitude: a stored -3 gives "Publisher style 3".
            if (style.name.empty()) {
                const std::int32_t v = stored.value_or(-1);
                style.name = v == -1 ? "Normal"
                                     : "Publisher style " +
                                           std::to_string(std::abs(static_cast<std::int64_t>(v)));
            }
        } else {
            // Styles with no name item are named "Normal" for the first and "Style n" for the
            // rest.
            style.name = n == 0 ? "Normal" : "Style " + std::to_string(n);
        }
        styleIds_.insert(style.id);
        text.paragraphStyles[style.id] = std::move(style);
    }
    if (text.paragraphStyles.contains("0")) text.defaultParagraphStyleId = "0";
    // Based-on loops: following each chain, a repeated style ends it; the style "0" in the loop,
    // else the last one visited, loses its based-on.
    bool reported = false;
    // For example, with 1 based on 2 and 2 based on 1, starting at "1" visits 1 then 2 and meets 1
    // again. The loop holds no "0", so the last visited style, "2", loses its based-on.
    for (const auto& [id, unused] : text.paragraphStyles) {
        std::vector<std::string> visited;
        std::string at = id;
        while (true) {
            if (std::find(visited.begin(), visited.end(), at) != visited.end()) {
                const auto loopStart = std::find(visited.begin(), visited.end(), at);
                std::string breaker = visited.back();
                if (std::find(loopStart, visited.end(), "0") != visited.end()) breaker = "0";
                text.paragraphStyles[breaker].basedOn.reset();
                if (!reported) {
                    report_.add(ReportSeverity::Approx, "style.basedOn.cycle",
                                "Some styles were based on each other in a loop; the loop was "
                                "broken.");
                    reported = true;
                }
                break;
            }
            visited.push_back(at);
            const auto it = text.paragraphStyles.find(at);
            if (it == text.paragraphStyles.end() || !it->second.basedOn) break;
            at = *it->second.basedOn;
        }
    }
}

// Reads every page with this name, each at most 512 bytes. A page holds a 16-bit run count, then
// 32-bit end byte offsets from +8, then one 16-bit offset per run to its property list inside the
// page. Each list position is decoded once per call and shared by index. The runs end up sorted by
// end character.
void TextReader::readRuns(std::string_view name, bool character, std::vector<Run>& runs) {
    std::map<std::size_t, std::size_t> decoded;
    for (const ChunkEntry& c : chunks_) {
        if (c.name != name) continue;
        const std::size_t page = c.offset;
        const std::size_t size = std::min(c.length, kFormatPageSize);
        if (size < 8) continue;
        const std::size_t wanted = std::min<std::size_t>(readU16(s_, page), (size - 8) / 6);
        const std::size_t count = budget_.take(BudgetCounter::Runs, wanted);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t endByte = readU32(s_, page + 8 + 4 * i);
            // Ends before the text are dropped. For example, text at byte 2048 and an end byte of
            // 2060 give a run end of character 6.
            if (endByte < textOffset_) continue;
            Run run;
            run.end = static_cast<std::uint32_t>((endByte - textOffset_) / 2);
            const std::size_t offset = readU16(s_, page + 8 + 4 * wanted + 2 * i);
            std::size_t format = kNoFormat;
            // An offset outside the page's property area gives a run with no format.
            if (offset >= 8 && offset < size) {
                const auto [it, inserted] = decoded.try_emplace(page + offset, 0);
                if (inserted) {
                    const BlockList blocks = readList(page + offset, page + size);
                    if (character) {
                        charFormats_.push_back(charFormat(blocks));
                        it->second = charFormats_.size() - 1;
                    } else {
                        std::optional<std::uint32_t> style;
                        paraFormats_.push_back(paraFormat(blocks, style));
                        paraStyleIndex_.push_back(style);
                        it->second = paraFormats_.size() - 1;
                    }
                }
                format = it->second;
            }
            run.format = format;
            runs.push_back(run);
        }
        // When the budget grants fewer runs than a page wants, no later pages are read.
        if (count < wanted) break;
    }
    // Pages can come in any order, so runs are sorted here; runAt depends on this.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.end < b.end; });
}

// For example, with run ends 5 and 9, p = 5 gives the second run and p = 9 gives nullptr.
const TextReader::Run* TextReader::runAt(const std::vector<Run>& runs, std::uint32_t p) const {
    const auto it = std::upper_bound(runs.begin(), runs.end(), p,
                                     [](std::uint32_t v, const Run& r) { return v < r.end; });
    return it == runs.end() ? nullptr : &*it;
}

// Reads count + 1 keys from +12, where the extra key closes the last range, followed by the
// values. For example, a count of 2 gives keys at +12, +16 and +20, with data at +24. The granted
// count comes from the run budget.
TextReader::KeyedList TextReader::keyedList(const ChunkEntry* c) {
    KeyedList list;
    if (!c || c->length < 16) return list;
    const std::uint32_t wanted = std::min<std::uint32_t>(
        {readU32(s_, c->offset), static_cast<std::uint32_t>((c->length - 16) / 4), kMaxItems});
    const std::uint32_t count =
        static_cast<std::uint32_t>(budget_.take(BudgetCounter::Runs, wanted));
    const std::size_t end = c->offset + c->length;
    for (std::uint32_t i = 0; i <= count; ++i) {
        const std::size_t at = c->offset + 12 + 4 * std::size_t{i};
        if (!fitsIn(end, at, 4)) break;
        list.keys.push_back(readU32(s_, at));
    }
    list.data = c->offset + 12 + 4 * (std::size_t{count} + 1);
    list.end = end;
    return list;
}

// Lowercases the name and collapses each whitespace run to one space, dropping leading and
// trailing whitespace: "  Wingdings\t 2 " gives "wingdings 2".
std::string normalizedFontNameImpl(const std::string& name) {
    std::string out;
    bool space = false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isspace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(static_cast<char>(std::tolower(c)));
    }
    return out;
}

void TextReader::mapSymbols(PubParagraph& paragraph) {
    // 1. Runs in a symbol font (not inline objects) are translated character by character.
    // 2. Fully mapped runs take the font of the nearest earlier, else later, run whose font is
    //    not a symbol font; partly mapped runs keep their font and are reported.
    auto isSymbolRun = [](const PubRun& run) {
        return run.props.fontName && !run.inlineShapeId &&
               isSymbolFont(normalizedFontNameImpl(*run.props.fontName));
    };
    std::vector<bool> mapped(paragraph.runs.size(), false);
    for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
        PubRun& run = paragraph.runs[i];
        if (!isSymbolRun(run)) continue;
        const std::string font = normalizedFontNameImpl(*run.props.fontName);
        std::u16string out;
        bool unmapped = false, visible = false;
        for (std::size_t k = 0; k < run.text.size(); ++k) {
            char32_t c = run.text[k];
            // A surrogate pair is copied unchanged and marks the run as partly mapped.
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < run.text.size()) {
                out.push_back(run.text[k]);
                out.push_back(run.text[++k]);
                unmapped = true;
                continue;
            }
            // Codes U+F020 to U+F0FF are folded to their byte value first (U+F041 becomes 0x41),
            // then looked up for the font.
            if (c >= 0xF020 && c <= 0xF0FF) c -= 0xF000;
            char32_t result = c;
            // Control characters, U+FFFC and U+2028 pass through unchanged.
            if (c < 32 || c == 0xFFFC || c == 0x2028) {
                result = c;
            } else if (c <= 255) {
                const char32_t u = symbolToUnicode(font, c);
                if (u != 0)
                    result = u;
                else
                    unmapped = true;
            } else {
                unmapped = true;
            }
            // Results above U+FFFF are written as a surrogate pair.
            if (result > 0xFFFF) {
                result -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (result >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (result & 0x3FF)));
                visible = true;
            } else {
                out.push_back(static_cast<char16_t>(result));
                // A run that produced only spaces and breaks is still marked mapped, but adds no
                // info entry.
                if (result != u' ' && result != 0x2028 && result >= 32) visible = true;
            }
        }
        run.text = std::move(out);
        const std::string& display = *run.props.fontName;
        if (unmapped) {
            report_.add(ReportSeverity::Approx, "text.symbolFont.unmapped",
                        "Some " + display + " characters have no Unicode equivalent and need the " +
                            display + " font to display.");
        } else {
            if (visible)
                report_.add(ReportSeverity::Info, "text.symbolFont.mapped",
                            display + " symbols were converted to Unicode characters.");
            mapped[i] = true;
        }
    }
    for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
        if (!mapped[i]) continue;
        std::optional<std::string> font;
        auto plainFont = [&](std::size_t k) -> bool {
            const PubRun& other = paragraph.runs[k];
            if (!other.props.fontName || mapped[k] ||
                isSymbolFont(normalizedFontNameImpl(*other.props.fontName)))
                return false;
            font = other.props.fontName;
            return true;
        };
        bool found = false;
        // Searches backward first, then forward; if neither finds a plain font, the run's font is
        // cleared.
        for (std::size_t k = i; k-- > 0 && !found;)
            found = plainFont(k);
        for (std::size_t k = i + 1; k < paragraph.runs.size() && !found; ++k)
            found = plainFont(k);
        paragraph.runs[i].props.fontName = font;
    }
}

// Runs symbol mapping first, since it can change fonts and so let neighbours join. Adjacent plain
// runs with equal properties are then joined; field and inline object runs never join. A leading
// empty run is dropped only when other runs follow, so a paragraph never loses its last run.
void TextReader::finishParagraph(PubParagraph& paragraph) {
    mapSymbols(paragraph);
    std::vector<PubRun> joined;
    for (PubRun& run : paragraph.runs) {
        const bool plain = !run.field && !run.inlineShapeId;
        if (!joined.empty() && plain && !joined.back().field && !joined.back().inlineShapeId &&
            joined.back().props == run.props) {
            joined.back().text += run.text;
            continue;
        }
        joined.push_back(std::move(run));
    }
    if (joined.size() > 1 && joined.front().text.empty()) joined.erase(joined.begin());
    paragraph.runs = std::move(joined);
}

// Walks the text_ characters from start for length characters, starting a paragraph after each
// carriage return. Characters are grouped into runs by character-format index, and inline objects
// and fields get runs of their own. TOKN and EOBJ offsets are story-relative positions, a. index
// selects this story's TOKN, EOBJ and TCD chunks by id.
PubStory TextReader::buildStory(std::uint32_t start, std::uint32_t length, std::uint16_t index) {
    PubStory story;
    story.id = std::to_string(index);
    // Field ranges and inline objects at story offsets.
    const KeyedList fields = keyedList(chunk("TOKN", index));
    const KeyedList objects = keyedList(chunk("EOBJ", index));
    // Each pair of consecutive keys is a range, and a position in [keys[i], keys[i+1]) belongs to
    // the field starting at keys[i]. For example, with keys 4, 9 and 12, positions 4-8 map to 4
    // and 9-11 map to 9.
    auto inField = [&fields](std::uint32_t a) -> std::optional<std::uint32_t> {
        for (std::size_t i = 0; i + 1 < fields.keys.size(); ++i) {
            if (a >= fields.keys[i] && a < fields.keys[i + 1]) return fields.keys[i];
        }
        return std::nullopt;
    };
    // The object id is the value at the same index as the key equal to the position.
    auto objectAt = [&](std::uint32_t a) -> std::optional<std::uint32_t> {
        for (std::size_t i = 0; i + 1 < objects.keys.size(); ++i) {
            if (objects.keys[i] != a) continue;
            const std::size_t at = objects.data + 4 * i;
            if (fitsIn(objects.end, at, 4)) return readU32(s_, at);
        }
        return std::nullopt;
    };

    PubParagraph paragraph;
    PubRun current;
    bool runOpen = false;
    std::optional<std::uint32_t> currentFormat;
    std::optional<std::uint32_t> lastFieldRange;
    auto formatAt = [&](std::uint32_t p) -> const CharFormat* {
        const Run* r = runAt(charRuns_, p);
        // Gives nullptr when no run covers p or that run has no format.
        if (!r || r->format >= charFormats_.size() || charFormats_.empty()) return nullptr;
        return &charFormats_[r->format];
    };
    // Also forgets the format and field range, so the next character always opens a new run.
    auto closeRun = [&] {
        if (runOpen) paragraph.runs.push_back(std::move(current));
        current = PubRun{};
        runOpen = false;
        currentFormat.reset();
        lastFieldRange.reset();
    };
    auto endParagraph = [&](std::uint32_t p) {
        closeRun();
        if (paragraph.runs.empty()) {
            PubRun empty;
            // An empty paragraph still gets one run carrying the formatting at its break, so its
            // font and size survive.
            if (const CharFormat* f = formatAt(p)) empty.props = f->props;
            paragraph.runs.push_back(std::move(empty));
        }
        // Paragraph properties come from the paragraph run holding the break position.
        if (const Run* r = runAt(paraRuns_, p); r && r->format < paraFormats_.size()) {
            paragraph.props = paraFormats_[r->format];
            if (const auto& style = paraStyleIndex_[r->format];
                style && styleIds_.contains(std::to_string(*style)))
                paragraph.styleId = std::to_string(*style);
        }
        finishParagraph(paragraph);
        story.paragraphs.push_back(std::move(paragraph));
        paragraph = PubParagraph{};
    };

    const std::uint32_t end = start + length;
    for (std::uint32_t p = start; p < end; ++p) {
        const std::uint32_t a = p - start;
        char32_t c = text_[p];
        std::u16string unit(1, text_[p]);
        if (c == u'\r') {
            endParagraph(p);
            continue;
        }
        // A high surrogate followed by a low one is handled as one character, and the p += steps
        // below skip the second unit. A lone surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && text_[p + 1] >= 0xDC00 &&
            text_[p + 1] <= 0xDFFF) {
            unit.push_back(text_[p + 1]);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            unit = u"\uFFFD";
            c = 0xFFFD;
        }
        const Run* formatRun = runAt(charRuns_, p);
        // All characters past the last character run share this value, so they stay in one run.
        const std::uint32_t formatIndex =
            formatRun ? static_cast<std::uint32_t>(formatRun->format) : 0xFFFFFFFF;
        const CharFormat* format = formatAt(p);
        const int special = format ? format->special : 0;
        // An unresolved object still keeps its U+FFFC run, without an id, and is reported.
        if (c == 0xFFFC || special == 2) {
            closeRun();
            PubRun run;
            run.text = u"\uFFFC";
            if (format) run.props = format->props;
            const auto object = objectAt(a);
            std::optional<std::string> id;
            if (object && context_.resolveInlineObject) id = context_.resolveInlineObject(*object);
            if (id) {
                run.inlineShapeId = id;
            } else {
                report_.add(ReportSeverity::Approx, "text.inlineObject.unresolved",
                            "Some inline objects in text could not be found.");
            }
            paragraph.runs.push_back(std::move(run));
            p += static_cast<std::uint32_t>(unit.size() - 1);
            continue;
        }
        const auto range = inField(a);
        if (special == 5 || range) {
            // A field character joins the open field run only within the same range and format,
            // and not at the range's first position. For example, in range 4-8, position 4 starts
            // a run and 5-8 extend it. The field kind is decided by the run's first character.
            if (runOpen && current.field && range && lastFieldRange == range &&
                currentFormat == formatIndex && a != *range) {
                current.text += unit;
            } else {
                closeRun();
                current.field = c == u'#' ? "pageNumber" : "other";
                current.text = unit;
                if (format) current.props = format->props;
                runOpen = true;
                currentFormat = formatIndex;
                lastFieldRange = range;
            }
            p += static_cast<std::uint32_t>(unit.size() - 1);
            continue;
        }
        // Control characters.
        if (c < 32 || c == 127) {
            // Only the listed codes are kept or translated. Every other control character,
            // including 0 and 127, is dropped and reported.
            switch (c) {
            case 9:
                break;
            case 10:
            case 11:
                unit = u"\u2028";
                break;
            case 12:
                unit = u"\u000C";
                break;
            case 14:
                unit = u"\u000B";
                break;
            case 30:
                unit = u"\u2011";
                break;
            case 31:
                unit = u"\u00AD";
                break;
            default:
                report_.add(ReportSeverity::Approx, "text.controlChar",
                            "Some unsupported control characters in text were removed.");
                unit.clear();
                break;
            }
            if (unit.empty()) continue;
        }
        // A new run opens when the format index changes or when a field run is open.
        if (!runOpen || current.field || currentFormat != formatIndex) {
            closeRun();
            if (format) current.props = format->props;
            runOpen = true;
            currentFormat = formatIndex;
        }
        current.text += unit;
        p += static_cast<std::uint32_t>(unit.size() - 1);
    }
    // The last paragraph needs no break; its formatting is taken at the story's last character.
    if (runOpen || !paragraph.runs.empty()) endParagraph(end > start ? end - 1 : start);
    // An empty story still gets one paragraph with one empty run.
    if (story.paragraphs.empty()) {
        PubParagraph empty;
        empty.runs.push_back({});
        story.paragraphs.push_back(std::move(empty));
    }

    // Table cell ends: the paragraph holding each listed offset.
    if (const ChunkEntry* tcd = chunk("TCD ", index); tcd && tcd->length >= 12) {
        const std::uint32_t wanted =
            std::min<std::uint32_t>({readU32(s_, tcd->offset) + 1, kMaxItems,
                                     static_cast<std::uint32_t>((tcd->length - 12) / 4)});
        const std::uint32_t count =
            static_cast<std::uint32_t>(budget_.take(BudgetCounter::Runs, wanted));
        std::vector<std::uint64_t> ends;
        std::uint64_t total = 0;
        for (const PubParagraph& para : story.paragraphs) {
            std::uint64_t chars = 0;
            for (const PubRun& run : para.runs)
                chars += run.text.size();
            total = std::min<std::uint64_t>(total + chars + 1, length);
            ends.push_back(total);
        }
        std::vector<int> cellEnds;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t offset = readU32(s_, tcd->offset + 12 + 4 * std::size_t{i});
            int paraIndex = static_cast<int>(story.paragraphs.size()) - 1;
            for (std::size_t k = 0; k < ends.size(); ++k) {
                if (ends[k] > offset) {
                    paraIndex = static_cast<int>(k);
                    break;
                }
            }
            cellEnds.push_back(paraIndex);
        }
        story.tableCellEnds = std::move(cellEnds);
    }
    return story;
}

PubText TextReader::read() {
    PubText out;
    static constexpr char kHeader[] = "CHNKINK";
    // A wrong header is only reported; reading goes on.
    if (s_.size() < 7 || std::memcmp(s_.data(), kHeader, 7) != 0)
        report_.add(ReportSeverity::Approx, "text.quill.header",
                    "The text stream has an unexpected header; text may be incomplete.");
    readIndex();
    if (const ChunkEntry* fonts = chunk("FONT")) {
        for (const auto& item : plex(*fonts)) {
            std::u16string name = plexString(item);
            while (!name.empty() && name.back() == 0)
                name.pop_back();
            fonts_.push_back(utf16ToUtf8(name));
        }
    }
    out.fonts = fonts_;
    readColors();
    readStyles(out);

    const ChunkEntry* textChunk = chunk("TEXT");
    if (!textChunk) {
        report_.add(ReportSeverity::Dropped, "text.quill.noText",
                    "The document text could not be found.");
        return out;
    }
    textOffset_ = textChunk->offset;
    const std::size_t wanted = textChunk->length / 2;
    // The text is cut to the characters the budget grants, and story lengths below are cut to fit
    // it.
    const std::size_t granted = budget_.take(BudgetCounter::TextChars, wanted);
    text_.resize(granted);
    for (std::size_t i = 0; i < granted; ++i)
        text_[i] = static_cast<char16_t>(readU16(s_, textOffset_ + 2 * i));

    std::vector<std::uint32_t> lengths;
    if (const ChunkEntry* strs = chunk("STRS"); strs && strs->length >= 8) {
        const std::uint32_t count = std::min<std::uint32_t>(readU32(s_, strs->offset), kMaxItems);
        const std::size_t end = strs->offset + strs->length;
        // Lengths are read from the offset stored at +4, counted from +4. The at < first test
        // stops an index that wrapped around.
        const std::size_t first = strs->offset + 4 + std::size_t{readU32(s_, strs->offset + 4)};
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = first + 4 * std::size_t{i};
            if (at < first || !fitsIn(end, at, 4)) break;
            lengths.push_back(readU32(s_, at));
        }
    }
    std::vector<std::uint32_t> ids;
    if (const ChunkEntry* syid = chunk("SYID"); syid && syid->length >= 8) {
        const std::uint32_t count =
            std::min<std::uint32_t>({readU32(s_, syid->offset + 4), kMaxItems,
                                     static_cast<std::uint32_t>((syid->length - 8) / 4)});
        for (std::uint32_t i = 0; i < count; ++i)
            ids.push_back(readU32(s_, syid->offset + 8 + 4 * std::size_t{i}));
    }
    // Without lengths, the whole text is one story.
    const bool noLengths = lengths.empty();
    if (noLengths) lengths.push_back(static_cast<std::uint32_t>(text_.size()));
    if (!ids.empty() && ids.size() != lengths.size())
        report_.add(ReportSeverity::Approx, "text.quill.storyCount",
                    "The text stream lists a different number of stories and story ids; some text "
                    "may be missing.");

    readRuns("FDPC", true, charRuns_);
    readRuns("FDPP", false, paraRuns_);

    // With ids, only as many stories as both lists hold are built. Each story takes the next
    // lengths[e] characters, cut at the text's end.
    const std::size_t stories = ids.empty() ? lengths.size() : std::min(ids.size(), lengths.size());
    std::uint64_t position = 0;
    for (std::size_t e = 0; e < stories && position < text_.size(); ++e) {
        const std::uint32_t length = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(lengths[e], text_.size() - position));
        PubStory story =
            buildStory(static_cast<std::uint32_t>(position), length, static_cast<std::uint16_t>(e));
        // buildStory got the list index for its chunk lookups; the story is keyed by its SYID
        // value instead, when one exists.
        story.id = ids.empty() ? std::to_string(e) : std::to_string(ids[e]);
        out.stories[story.id] = std::move(story);
        position += length;
    }
    // Only non-zero characters after the last story count as orphan text, so trailing zero padding
    // is not reported.
    for (std::uint64_t p = position; p < text_.size(); ++p) {
        if (text_[p] != 0) {
            report_.add(ReportSeverity::Approx, "text.quill.orphanText",
                        "Some text in the file does not belong to any text box and was not "
                        "imported.");
            break;
        }
    }
    return out;
}

} // namespace

std::string normalizedFontName(const std::string& name) {
    return normalizedFontNameImpl(name);
}

// Expects a name already normalized: "Symbol" must first become "symbol" to match.
bool isSymbolFont(const std::string& n) {
    return n == "wingdings" || n == "wingdings 1" || n == "wingdings 2" || n == "wingdings 3" ||
           n == "webdings" || n == "symbol";
}

PubText readPubText(Bytes stream, const TextContext& context, PubReport& report,
                    ImportBudget& budget) {
    // Each call builds a new reader, so no state carries over from one stream to the next.
    return TextReader(stream, context, report, budget).read();
}

} // namespace pagora::import::pub
