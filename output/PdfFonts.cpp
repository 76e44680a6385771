/*
 * Embeds fonts into a PDF in two phases. FontEmbedder::get creates one FontEntry per face on first
 * use and reserves its object reference. showGlyphRun then writes the text operators of each run
 * and records in that entry which glyph stood for which text. finish writes every font at its
 * reserved reference, subset to the recorded glyphs. mapGlyphTexts and buildToUnicode turn shaped
 * runs into per-glyph texts, and those texts into the ToUnicode CMap. The font objects depend on
 * every glyph used, so finish must come after all pages and the entries must live until then.
 */
#include "output/PdfFonts.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "model/Utf.h"

namespace pagora::output {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Only the low 16 bits are written, most significant digit first, so 0x2A becomes 002A; callers
// pass 16-bit codes and UTF-16 units.
void appendHex4(std::string& out, std::uint32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHexUpper[(value >> shift) & 15];
}

// Halves round towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
double roundHalfUp(double x) {
    return std::floor(x + 0.5);
}

// Code points above 0xFFFF become a surrogate pair, for example U+1F600 gives D83D DE00; code
// points above 0x10FFFF add nothing.
void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    }
}

// The code points of UTF-16 text, each as its own UTF-16 string.
std::vector<std::u16string> splitCodePoints(const std::u16string& text) {
    // A high surrogate followed by a low one stays together as one entry, and every other unit, an
    // unpaired surrogate included, becomes its own entry.
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(text.substr(i, 2));
            ++i;
        } else {
            out.emplace_back(1, ch);
        }
    }
    return out;
}

} // namespace

FontEntry::FontEntry(PdfRef ref, std::string faceId, std::string resourceName,
                     text::FontBytes bytes, int faceIndex, SfntSummary summary,
                     std::optional<std::vector<std::uint32_t>> cidMap)
    : ref_(ref), faceId_(std::move(faceId)), resourceName_(std::move(resourceName)),
      bytes_(std::move(bytes)), faceIndex_(faceIndex), summary_(std::move(summary)),
      cidMap_(std::move(cidMap)) {}

std::uint32_t FontEntry::code(std::uint32_t glyph) const {
    // Without a CID map the glyph id itself is the code.
    if (!cidMap_) return glyph;
    return glyph < cidMap_->size() ? (*cidMap_)[glyph] : 0;
}

double FontEntry::width(std::uint32_t glyph) const {
    // A face with no advances reports width 0 for every glyph.
    if (summary_.advances.empty()) return 0;
    // Glyphs past the end of the advance list reuse the last advance.
    const int advance =
        glyph < summary_.advances.size() ? summary_.advances[glyph] : summary_.advances.back();
    // Advance 1229 at 2048 units per em gives 600.09765625 thousandths of an em, scaled to
    // 600097.656…, rounded to 600098, and returned as 600.098.
    return roundHalfUp(advance * 1000.0 / summary_.unitsPerEm * 1000.0) / 1000.0;
}

std::optional<char32_t> FontEntry::reverseCharacter(std::uint32_t glyph) {
    // The reverse cmap is built once per entry. A face whose cmap cannot be read gets an empty
    // map, so later lookups return nothing without retrying.
    if (!reverse_) {
        try {
            reverse_ = reverseCmap(*bytes_, faceIndex_);
        } catch (const text::FontError&) {
            reverse_.emplace();
        }
    }
    const auto it = reverse_->find(glyph);
    if (it == reverse_->end()) return std::nullopt;
    return it->second;
}

bool FontEntry::use(std::uint32_t glyph, const std::u16string& text) {
    // try_emplace builds no node for a glyph already used (the common case on every page).
    auto [it, inserted] = used_.try_emplace(glyph, text);
    // A new glyph keeps its text, even an empty one.
    if (inserted) return true;
    // An empty recorded text is replaced by the first non-empty text seen later.
    if (it->second.empty()) {
        it->second = text;
        return true;
    }
    // Otherwise the first text stays, and false tells showGlyphRun to wrap the run in an
    // actual-text span.
    return text.empty() || it->second == text;
}

FontEmbedder::FontEmbedder(PdfWriter& writer, const text::HbFontRegistry& registry,
                           FontSubsetting subsetting)
    : writer_(writer), registry_(registry), subsetting_(subsetting) {}

FontEntry& FontEmbedder::get(const std::string& faceId) {
    // Entries are cached by face id, so each face gets one entry and one resource name for the
    // whole document.
    if (const auto it = byFace_.find(faceId); it != byFace_.end()) return *it->second;
    const text::FaceRecord& record = registry_.record(faceId);
    SfntSummary summary = parseSfnt(*record.bytes, record.faceIndex);
    std::optional<std::vector<std::uint32_t>> cidMap;
    // Only CFF outlines can be CID-keyed, and only when cffGidToCid yields a map. A parse error is
    // recorded as a warning and leaves the entry without a map.
    if (summary.outlines == Outlines::CFF) {
        if (const auto cff = getTable(*record.bytes, "CFF ", record.faceIndex)) {
            try {
                cidMap = cffGidToCid(*cff);
            } catch (const text::FontError& e) {
                warnings_.push_back("Font " + faceId + ": " + e.what());
            }
        }
    }
    // Appended rather than "F" + number: GCC 12 warns falsely (-Wrestrict) on that in Release.
    std::string resourceName = "F";
    // Names count from 1 in order of creation, so the first face is F1 and the third is F3.
    resourceName += std::to_string(entries_.size() + 1);
    // writer_.alloc reserves the Type 0 font's reference now, so page resources can name it before
    // writeFont fills it in.
    auto entry =
        std::make_unique<FontEntry>(writer_.alloc(), faceId, std::move(resourceName), record.bytes,
                                    record.faceIndex, std::move(summary), std::move(cidMap));
    FontEntry& result = *entry;
    // unique_ptr keeps each entry at a fixed address while entries_ grows, so the raw pointer here
    // and the references returned by get stay valid.
    byFace_.emplace(faceId, entry.get());
    entries_.push_back(std::move(entry));
    return result;
}

void FontEmbedder::finish() {
    // Fonts are written in order of first use.
    for (const auto& entry : entries_)
        writeFont(*entry);
}

void FontEmbedder::writeFont(FontEntry& entry) {
    // 1. The glyph set: .notdef and every glyph used, ascending.
    std::set<std::uint32_t> glyphSet{0};
    for (const auto& [glyph, text] : entry.used())
        glyphSet.insert(glyph);
    const std::vector<std::uint32_t> glyphs(glyphSet.begin(), glyphSet.end());
    const std::string& faceId = entry.faceId();
    const SfntSummary& summary = entry.summary();

    // 2. Subset with the glyph ids kept, and check the result before trusting it.
    std::optional<std::vector<std::uint8_t>> subset;
    if (subsetting_ == FontSubsetting::Enabled && registry_.canSubset()) {
        try {
            std::vector<std::uint8_t> candidate = registry_.subset(faceId, glyphs);
            // An empty result or unchanged bytes count as failure. The throw reaches the catch
            // below, which records a warning and falls back to the full font.
            if (candidate.empty() || candidate == *entry.bytes_)
                throw std::runtime_error("the subsetter produced no font");
            const SfntSummary sub = parseSfnt(candidate, 0);
            // The subset must keep the outline kind, because the subtypes and descriptor keys
            // chosen below come from the full face's summary.
            bool ok = sub.outlines == summary.outlines;
            // Content streams have already written codes from the full face's CID map, so every
            // kept glyph must map to the same CID in the subset.
            if (ok && entry.isCidKeyed()) {
                const auto cff = getTable(candidate, "CFF ", 0);
                const auto map = cff ? cffGidToCid(*cff) : std::nullopt;
                bool same = map.has_value();
                for (std::uint32_t g : glyphs) {
                    if (!same) break;
                    same = g < map->size() && (*map)[g] == entry.code(g);
                }
                if (!same) {
                    warnings_.push_back("Subset of " + faceId +
                                        " renumbered CIDs; embedding full font");
                    ok = false;
                }
            } else if (ok) {
                // Codes are glyph ids here, so the subset must still reach the largest one. For
                // glyphs {0, 5, 812} it needs at least 813 glyphs.
                ok = sub.numGlyphs > static_cast<int>(glyphs.back());
            }
            if (ok) subset = std::move(candidate);
        } catch (const std::exception& e) {
            warnings_.push_back("Subsetting " + faceId + " failed (" + e.what() +
                                "); embedding full font");
        }
    }
    const std::span<const std::uint8_t> file =
        subset ? std::span<const std::uint8_t>(*subset) : std::span(*entry.bytes_);
    // A subset is a single font, so its face index is 0; the full file keeps the entry's index
    // within a collection.
    const int faceIndex = subset ? 0 : entry.faceIndex_;
    if (!subset && isFontCollection(file))
        warnings_.push_back("Font " + faceId +
                            " is a collection and could not be subset; text may not render");

    // 3. The font name, with a tag derived from the glyph set and face for a subset.
    std::string fontName = summary.postscriptName;
    if (subset) {
        // The key holds each glyph id and then each UTF-16 unit of the face id as four
        // little-endian bytes, so the same glyph set of the same face always yields the same tag.
        std::vector<std::uint8_t> key;
        auto push32 = [&key](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                key.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (std::uint32_t g : glyphs)
            push32(g);
        for (char16_t unit : model::utf8ToUtf16(faceId))
            push32(unit);
        const auto digest = hash128(key);
        std::string tag;
        // Each of the first six digest bytes, taken modulo 26, picks a letter from A to Z. The tag
        // and "+" then prefix the PostScript name.
        for (int i = 0; i < 6; ++i)
            tag += static_cast<char>('A' + digest[static_cast<std::size_t>(i)] % 26);
        fontName = tag + "+" + fontName;
    }

    // 4. The font file.
    const bool cff = summary.outlines == Outlines::CFF;
    PdfRef fontFile;
    // CID-keyed CFF embeds only the bare CFF table, or the whole file when the table is not found.
    // Other CFF faces embed the whole OpenType file. TrueType outlines embed the file with Length1
    // giving its size.
    if (cff && entry.isCidKeyed()) {
        const auto table = getTable(file, "CFF ", faceIndex);
        const std::span<const std::uint8_t> bare = table ? *table : file;
        fontFile = writer_.addStream(PdfDict{{"Subtype", name("CIDFontType0C")}}, bare);
    } else if (cff) {
        fontFile = writer_.addStream(PdfDict{{"Subtype", name("OpenType")}}, file);
    } else {
        fontFile = writer_.addStream(PdfDict{{"Length1", file.size()}}, file);
    }

    // 5. The descriptor, in units of 1/1000 em.
    const double scale = 1000.0 / summary.unitsPerEm;
    // Flags start at 4 (symbolic), then add 1 for fixed pitch and 64 for italic, so a fixed-pitch
    // italic face gets 69.
    int flags = 4;
    if (summary.isFixedPitch) flags += 1;
    if (summary.italicAngle != 0) flags += 64;
    PdfArray bbox;
    for (int v : summary.bbox)
        bbox.items.emplace_back(roundHalfUp(v * scale));
    // StemV is estimated from the weight: 400 gives 50 + 37.9, rounded to 88, and 700 gives 166.
    const double stemV = roundHalfUp(50 + std::pow(summary.weight / 65.0, 2));
    PdfDict descriptor{{"Type", name("FontDescriptor")},
                       {"FontName", name(fontName)},
                       {"Flags", flags},
                       {"FontBBox", bbox},
                       {"ItalicAngle", summary.italicAngle},
                       {"Ascent", roundHalfUp(summary.ascender * scale)},
                       {"Descent", roundHalfUp(summary.descender * scale)},
                       {"CapHeight", roundHalfUp(summary.capHeight * scale)},
                       {"StemV", stemV}};
    descriptor.set(cff ? "FontFile3" : "FontFile2", fontFile);
    const PdfRef descriptorRef = writer_.add(descriptor);

    // 6. Widths: runs of consecutive codes share one bracketed list.
    std::map<std::uint32_t, double> widthByCode;
    // The map keeps codes in ascending order. When two glyphs share a code, such as unmapped
    // glyphs at CID 0, the first glyph's width stays.
    for (std::uint32_t g : glyphs)
        widthByCode.emplace(entry.code(g), entry.width(g));
    PdfArray widths;
    std::optional<std::uint32_t> previous;
    for (const auto& [code, width] : widthByCode) {
        // A gap in the codes starts a new pair, so codes 3, 4, 5 and 9 give [3 [w3 w4 w5] 9 [w9]].
        if (!previous || code != *previous + 1) {
            widths.items.emplace_back(code);
            widths.items.emplace_back(PdfArray{});
        }
        std::get<PdfArray>(widths.items.back().value).items.emplace_back(width);
        previous = code;
    }

    // 7. The descendant CID font.
    PdfDict descendant{
        {"Type", name("Font")},
        {"Subtype", name(cff ? "CIDFontType0" : "CIDFontType2")},
        {"BaseFont", name(fontName)},
        {"CIDSystemInfo",
         PdfDict{{"Registry", str("Adobe")}, {"Ordering", str("Identity")}, {"Supplement", 0}}},
        {"FontDescriptor", descriptorRef},
        {"DW", 1000},
        {"W", widths}};
    // TrueType codes are glyph ids, hence the Identity CIDToGIDMap; CFF codes are CIDs used
    // directly.
    if (!cff) descendant.set("CIDToGIDMap", name("Identity"));
    const PdfRef descendantRef = writer_.add(descendant);

    // 8. ToUnicode from the recorded texts.
    std::vector<std::pair<std::uint32_t, std::u16string>> texts;
    // Only glyphs recorded by use are mapped, so glyph 0 appears only if a run showed it.
    for (std::uint32_t g : glyphs)
        if (const auto it = entry.used().find(g); it != entry.used().end())
            texts.emplace_back(entry.code(g), it->second);
    const PdfRef toUnicode = writer_.addStream(PdfDict{}, buildToUnicode(std::move(texts)));

    // 9. The Type 0 font at the reserved reference.
    writer_.set(entry.ref(), PdfDict{{"Type", name("Font")},
                                     {"Subtype", name("Type0")},
                                     {"BaseFont", name(fontName + "-Identity-H")},
                                     {"Encoding", name("Identity-H")},
                                     {"DescendantFonts", array({descendantRef})},
                                     {"ToUnicode", toUnicode}});
}

GlyphTexts mapGlyphTexts(const GlyphRun& run, const ReverseLookup& reverse) {
    GlyphTexts out;
    // actualText is always the whole run text, whatever the per-glyph mapping finds.
    out.actualText = run.text;
    const auto& glyphs = run.glyphs;
    out.texts.resize(glyphs.size());
    // With no lookup, or a glyph the face's cmap does not reach, the glyph gets empty text.
    auto reverseText = [&reverse](std::uint32_t glyph) {
        std::u16string text;
        if (const auto cp = reverse ? reverse(glyph) : std::nullopt) appendCodePoint(text, *cp);
        return text;
    };

    // 1. Runs without clusters (markers, leaders, fields).
    const bool anyCluster =
        std::any_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.cluster >= 0; });
    // Clusters below 0 mark glyphs with no source position; a run made only of those is handled
    // here.
    if (!anyCluster) {
        const auto codePoints = splitCodePoints(run.text);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            // A single glyph takes the whole text. When glyph and code point counts match, each
            // glyph takes one code point in order. Otherwise each glyph falls back to the reverse
            // cmap.
            if (glyphs.size() == 1 && !run.text.empty())
                out.texts[i] = run.text;
            else if (codePoints.size() == glyphs.size())
                out.texts[i] = codePoints[i];
            else
                out.texts[i] = reverseText(glyphs[i].glyphId);
        }
        return out;
    }

    // 2. The representative glyph of each cluster: the first, or a later one that advances
    //    further (a base letter after its marks).
    const bool rtl = run.level % 2 == 1;
    // Cluster → glyph index, sorted by cluster; a run's glyphs come in cluster order (ascending
    // left to right, descending right to left), so this is built without searching in the usual
    // case and looked up by binary search otherwise.
    std::vector<std::pair<int, std::size_t>> representative;
    representative.reserve(glyphs.size());
    const auto findCluster = [&representative](int cluster) {
        return std::lower_bound(representative.begin(), representative.end(), cluster,
                                [](const auto& entry, int c) { return entry.first < c; });
    };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const int cluster = glyphs[i].cluster;
        if (cluster < 0) continue;
        // A cluster above every stored one is appended directly. Otherwise a binary search finds
        // its place, and inserting there keeps the vector sorted.
        auto it = !representative.empty() && representative.back().first < cluster
                      ? representative.end()
                      : findCluster(cluster);
        if (it == representative.end() || it->first != cluster) {
            representative.insert(it, {cluster, i});
            continue;
        }
        // A second glyph in one cluster means several glyphs share one text. That marks a
        // left-to-right run for an actual-text span; right-to-left runs are not marked here.
        if (!rtl) out.needsActualText = true;
        // A later glyph takes over only when it advances more than 1e-6 further, so a zero-advance
        // mark yields to the base letter after it, while equal advances keep the first.
        if (glyphs[i].advance > glyphs[it->second].advance + 1e-6) it->second = i;
    }

    // 3. Representatives take the text up to the next cluster; the rest take nothing.
    const auto textLength = static_cast<int>(run.text.size());
    std::optional<int> lastCluster;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const int cluster = glyphs[i].cluster;
        if (cluster < 0) {
            // Glyphs without a cluster take their text from the reverse cmap.
            out.texts[i] = reverseText(glyphs[i].glyphId);
            continue;
        }
        // Every cluster was inserted in step 2, so the lookup always finds it, and only the
        // representative glyph goes on.
        const auto it = findCluster(cluster);
        if (it->second != i) continue;
        const auto next = std::next(it);
        // Cluster offsets are relative to run.start, and the clamp keeps from ≤ to within the
        // text. With start 10, text "fix" and clusters 10 (an fi ligature) and 12, the glyphs get
        // "fi" and "x".
        const int from = std::clamp(cluster - run.start, 0, textLength);
        const int to = std::clamp(
            next == representative.end() ? textLength : next->first - run.start, from, textLength);
        out.texts[i] =
            run.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        // Representatives met out of logical order (falling clusters left to right, rising ones
        // right to left) mean visual order differs from text order, so the run needs actual text.
        if (lastCluster && (rtl ? cluster > *lastCluster : cluster < *lastCluster))
            out.needsActualText = true;
        lastCluster = cluster;
    }
    return out;
}

std::string buildToUnicode(std::vector<std::pair<std::uint32_t, std::u16string>> entries) {
    // One bfchar block holds at most 100 entries (PDF Reference 1.7, section 5.9.2).
    constexpr std::size_t kBlock = 100;
    // Entries with empty text are dropped. The stable sort by code keeps equal codes in the order
    // they came in.
    std::erase_if(entries, [](const auto& e) { return e.second.empty(); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The header declares a two-byte codespace from 0000 to FFFF, matching the four hex digits
    // written per code.
    std::string out = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n"
                      "<0000> <FFFF>\n"
                      "endcodespacerange\n";
    // Blocks of 100 follow one another, so 250 entries give blocks of 100, 100 and 50.
    for (std::size_t start = 0; start < entries.size(); start += kBlock) {
        const std::size_t end = std::min(entries.size(), start + kBlock);
        out += std::to_string(end - start) + " beginbfchar\n";
        for (std::size_t i = start; i < end; ++i) {
            out += '<';
            appendHex4(out, entries[i].first);
            out += "> <";
            // Each UTF-16 unit takes four hex digits, so a surrogate pair gives eight.
            for (char16_t unit : entries[i].second)
                appendHex4(out, unit);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}

void showGlyphRun(ContentStream& content, FontEntry& font, const GlyphRun& run,
                  const model::Color& color, double opacity, const GraphicsStateFn& graphicsState) {
    // An empty run writes nothing and records no glyphs.
    if (run.glyphs.empty()) return;
    // 1. Glyph texts, recorded in the font; a glyph shown for two texts needs actual text.
    GlyphTexts texts =
        mapGlyphTexts(run, [&font](std::uint32_t g) { return font.reverseCharacter(g); });
    bool needsActualText = texts.needsActualText;
    // Every glyph is recorded even when actual text is already needed, so finish sees all glyphs
    // used.
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
        if (!font.use(run.glyphs[i].glyphId, texts.texts[i])) needsActualText = true;

    // 2. Graphics state and optional actual-text span.
    content.save();
    // A span needs text to carry, so an empty run text gets no span even when the mapping is
    // ambiguous.
    const bool span = needsActualText && !run.text.empty();
    if (span) {
        // The ActualText hex string is the byte order mark FEFF followed by the run's UTF-16
        // units; EMC closes the span after ET.
        std::string line = "/Span <</ActualText <FEFF";
        for (char16_t unit : run.text)
            appendHex4(line, unit);
        line += ">>> BDC";
        content.op(std::move(line));
    }
    // 3. Opacity and colour.
    const double alpha = opacity * color.a.value_or(1.0);
    if (alpha < 1 && graphicsState) content.op("/" + graphicsState(alpha, alpha) + " gs");
    content.fillColor(color);
    // 4. Synthetic bold strokes the outlines too.
    if (run.syntheticBold) {
        content.strokeColor(color);
        content.op(num(run.fontSize * SYNTHETIC_BOLD_STROKE) + " w");
        content.op("1 j");
        content.op("2 Tr");
    }
    // 5. Font and horizontal scale.
    content.op("BT");
    content.op("/" + font.resourceName() + " " + num(run.fontSize) + " Tf");
    // A non-positive scaleX counts as 1; Tz takes a percentage, so 0.9 becomes 90.
    const double scaleX = run.scaleX > 0 ? run.scaleX : 1.0;
    if (scaleX != 1) content.op(num(100 * scaleX) + " Tz");
    // 6. One text matrix and TJ array per line of equal y.
    const double skew = run.syntheticItalic ? SYNTHETIC_ITALIC_SKEW : 0.0;
    // unit converts thousandths of an em into page units: a 10 pt run at scale 1 gives 0.01.
    const double unit = run.fontSize * scaleX / 1000.0;
    std::size_t i = 0;
    while (i < run.glyphs.size()) {
        const PositionedGlyph& first = run.glyphs[i];
        // Each line starts at its first glyph's position, with the skew in the third entry
        // slanting synthetic italic.
        content.op("1 0 " + num(skew, 5) + " -1 " + num(first.x) + " " + num(first.y) + " Tm");
        std::string tj = "[";
        std::string hex;
        auto closeHex = [&] {
            if (hex.empty()) return;
            if (tj.size() > 1) tj += ' ';
            tj += '<' + hex + '>';
            hex.clear();
        };
        double pen = first.x;
        // Glyphs whose y lies within 1e-4 of the first glyph's share a line; a glyph at another y
        // starts a new text matrix.
        for (; i < run.glyphs.size() && std::fabs(run.glyphs[i].y - first.y) <= 1e-4; ++i) {
            const PositionedGlyph& g = run.glyphs[i];
            // pen is where the glyph would land from widths alone, and r is the gap in
            // thousandths, rounded to 3 decimals. With unit 0.01, pen 100.5 and g.x 100.8, r is
            // -30, which TJ reads as a move right by 0.3, and pen becomes 100.8.
            const double r = unit > 0 ? roundHalfUp((pen - g.x) / unit * 1000) / 1000 : 0;
            // Gaps below 0.001 are left out, so glyphs at their natural advance share one hex
            // string.
            if (std::fabs(r) >= 0.001) {
                closeHex();
                if (tj.size() > 1) tj += ' ';
                tj += num(r, 3);
                pen -= r * unit;
            }
            appendHex4(hex, font.code(g.glyphId));
            // width() rounds exactly as in the W array, so pen follows where a viewer places the
            // next glyph.
            pen += font.width(g.glyphId) * unit;
        }
        closeHex();
        tj += "] TJ";
        content.op(std::move(tj));
    }
    // 7. Close.
    content.op("ET");
    // EMC closes the span opened before BT.
    if (span) content.op("EMC");
    content.restore();
}

} // namespace pagora::output
