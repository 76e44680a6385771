#pragma once
// Where the typesetting engine's cached memory goes: a walk over the engine caches that adds up
// the heap blocks each kind of data holds. Blocks are measured with malloc_usable_size, which is
// what HeapCounting.h counts, so the walked total can be set against the counted one; blocks
// whose address the walk cannot reach (hash map nodes, shared_ptr control blocks) are estimated
// from glibc's chunk rounding. An object shared between caches is counted once, under the cache
// that owns it: lines under `lines`, prepared paragraphs under `prepared`.

#include <malloc.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "text/TypesetEngine.h"

namespace pagora::bench {

// Bytes per kind of data, in a stable report order.
struct CacheMemory {
    std::map<std::string, double> kinds;
    double preparedParagraphs = 0;
    double contents = 0;
    double lines = 0;
    double plans = 0;
    double walked() const {
        double total = 0;
        for (const auto& [kind, bytes] : kinds)
            total += bytes;
        return total;
    }
};

namespace memory {

// glibc's usable size of a block asked for with n bytes: chunks are multiples of 16 bytes, at
// least 32, with 8 bytes of header.
inline std::size_t block(std::size_t n) {
    const std::size_t chunk = std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15});
    return chunk - 8;
}

inline std::size_t usable(const void* p) {
    return p ? malloc_usable_size(const_cast<void*>(p)) : 0;
}

template <class T> std::size_t of(const std::vector<T>& v) {
    return v.capacity() ? usable(v.data()) : 0;
}

inline std::size_t of(const std::vector<bool>& v) {
    return v.capacity() ? block(v.capacity() / 8) : 0;
}

template <class C> std::size_t of(const std::basic_string<C>& s) {
    return s.capacity() * sizeof(C) > 15 ? usable(s.data()) : 0;
}

// What a cache key holds on the heap: a string's buffer; nothing for a fixed-size key record.
template <class K> std::size_t keyHeap(const K& key) {
    if constexpr (std::is_same_v<K, std::string>)
        return of(key);
    else
        return 0;
}

// A node-based hash map's buckets and nodes (value type V), without what the values hold.
template <class M> std::size_t mapNodes(const M& map, std::size_t valueSize) {
    return map.bucket_count() * sizeof(void*) + map.size() * block(valueSize + 2 * sizeof(void*));
}

// One make_shared allocation of a T: control block and object.
template <class T> std::size_t shared() {
    return block(sizeof(T) + 16);
}

inline std::size_t of(const model::CharacterAttributes& c) {
    return of(c.fontFamily) + of(c.lang);
}

inline std::size_t of(const model::ParagraphAttributes& p) {
    return of(p.tabStops);
}

inline std::size_t of(const text::ShapedGlyph&) {
    return 0;
}

} // namespace memory

// Walks the engine's caches after a layout pass.
inline CacheMemory measureCaches(const text::FlowCaches& caches) {
    using namespace text;
    namespace m = memory;
    CacheMemory out;
    auto& k = out.kinds;

    // Prepared paragraphs: the paragraph key (shared with the resolved paragraph), text and
    // per-unit arrays, shaped segments and their glyphs, break opportunities.
    std::set<const std::string*> preparedKeys;
    caches.prepared.forEach(
        [&](const SharedKey& key, const std::shared_ptr<const PreparedParagraph>& pp) {
            preparedKeys.insert(key.get());
            k["prepared: keys"] += static_cast<double>(m::shared<std::string>() + m::of(*key));
            k["prepared: map nodes"] +=
                static_cast<double>(m::block(sizeof(key) + sizeof(pp) + 3 * sizeof(void*)));
            const PreparedParagraph& p = *pp;
            ++out.preparedParagraphs;
            k["prepared: records"] +=
                static_cast<double>(m::shared<PreparedParagraph>() + m::of(p.props) +
                                    m::of(p.baseChar) + m::of(p.decimalSep));
            k["prepared: text, levels, graphemes"] +=
                static_cast<double>(m::of(p.text) + m::of(p.levels) + m::of(p.graphemes));
            k["prepared: advances, prefix sums"] += static_cast<double>(m::of(p.prefix));
            k["prepared: break opportunities"] += static_cast<double>(m::of(p.breaks));
            std::size_t glyphs = 0, codePoints = 0, segmentRest = m::of(p.segments);
            for (const ShapedSegment& s : p.segments) {
                glyphs += m::of(s.glyphs);
                codePoints += m::of(s.cps) + m::of(s.clusters);
                segmentRest += m::of(s.fontId) + m::of(s.script) + m::of(s.lang) +
                               s.features.size() * m::block(64) + (s.link ? m::of(*s.link) : 0);
            }
            k["prepared: segment glyphs"] += static_cast<double>(glyphs);
            k["prepared: segment code points, clusters"] += static_cast<double>(codePoints);
            k["prepared: segment records"] += static_cast<double>(segmentRest);
            std::size_t hyphens = m::mapNodes(p.hyphenCache, 40);
            for (const auto& [segment, glyphsOfHyphen] : p.hyphenCache)
                hyphens += m::of(glyphsOfHyphen);
            k["prepared: hyphens, marker"] += static_cast<double>(hyphens);
        });

    // Resolved paragraph attributes.
    caches.resolved.forEach([&](const auto& key, const std::shared_ptr<ResolvedParagraph>& r) {
        // A key the prepared cache holds too is counted there.
        const std::size_t ownKey = r->key && !preparedKeys.contains(r->key.get())
                                       ? m::shared<std::string>() + m::of(*r->key)
                                       : 0;
        std::size_t bytes = m::of(key) + m::block(sizeof(key) + sizeof(r) + 3 * sizeof(void*)) +
                            m::shared<ResolvedParagraph>() + ownKey + m::of(r->input.key) +
                            m::of(r->input.props) + m::of(r->input.baseChar) +
                            m::of(r->input.runChars);
        for (const model::CharacterAttributes& c : r->input.runChars)
            bytes += m::of(c);
        k["resolved paragraphs"] += static_cast<double>(bytes);
    });

    // Composer plans.
    caches.compose.entries().forEach([&](const auto& key, const ComposePlanCache::Plan& plan) {
        ++out.plans;
        k["compose: keys"] += static_cast<double>(m::keyHeap(key));
        std::size_t bytes = m::block(sizeof(key) + sizeof(plan) + 3 * sizeof(void*)) +
                            m::shared<std::optional<ComposerResult>>();
        if (*plan) bytes += m::of(**plan);
        k["compose: plans"] += static_cast<double>(bytes);
    });

    // Line contents.
    caches.content.entries().forEach(
        [&](const auto& key, const std::shared_ptr<const LineContent>& c) {
            ++out.contents;
            k["content: keys"] += static_cast<double>(m::keyHeap(key));
            std::size_t glyphs = 0;
            for (const LinePiece& piece : c->pieces)
                glyphs += m::of(piece.reshaped) + m::of(piece.hyphen);
            k["content: piece glyphs"] += static_cast<double>(glyphs);
            k["content: records, pieces"] +=
                static_cast<double>(m::block(sizeof(key) + sizeof(c) + 3 * sizeof(void*)) +
                                    m::shared<LineContent>() + m::of(c->pieces));
        });

    // Assembled lines: what the layout result shows, shared with it.
    caches.lines.forEach([&](const auto& key, const std::shared_ptr<const LineLayout>& line) {
        ++out.lines;
        k["lines: keys"] += static_cast<double>(m::keyHeap(key));
        k["lines: records"] += static_cast<double>(
            m::block(sizeof(key) + sizeof(line) + 3 * sizeof(void*)) + m::shared<LineLayout>());
        std::size_t glyphs = 0, runRest = m::of(line->runs);
        for (const GlyphRun& run : line->runs) {
            glyphs += m::of(run.glyphs);
            runRest += m::of(run.fontId) + m::of(run.text) + (run.link ? m::of(*run.link) : 0);
        }
        k["lines: positioned glyphs"] += static_cast<double>(glyphs);
        k["lines: runs (font id, text)"] += static_cast<double>(runRest);
        k["lines: grapheme boxes"] += static_cast<double>(m::of(line->graphemes));
        k["lines: decorations"] += static_cast<double>(m::of(line->decorations));
    });
    return out;
}

} // namespace pagora::bench
