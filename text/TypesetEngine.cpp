/*
 * Lays out a publication's text: short dates through ICU, the set of languages it uses, and each
 * story's chain of text frames flowed into columns with wrap obstacles. prepare starts the
 * hyphenation load and keeps its future in pending_. Once that future is ready, layout clears
 * every cache before laying out. layout builds the field values once per pass, collects text
 * frames and lays out story chains through layoutChain. It then lays out the frames no chain
 * reached and the tables. The caches in caches_ are shared by every flow of the pass, and stats_
 * is read from them before they are swept.
 */
#include "text/TypesetEngine.h"

#include <algorithm>
#include <map>
#include <set>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "model/Structure.h"
#include "model/Styles.h"
#include "text/TableLayout.h"

namespace pagora::text {

// Autofit shrink searches [kMinScale, 1] by bisection; nine rounds narrow the scale to 0.2 %,
// finer than any visible size step.
constexpr double kMinScale = 0.05;
constexpr int kShrinkRounds = 9;

// The tag is parsed as a BCP 47 language tag, with "en-US" used for an empty one and the US locale
// when parsing fails. The result is empty when ICU cannot create the formatter.
std::string shortDate(std::chrono::system_clock::time_point when, const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language.empty() ? "en-US" : language, status);
    if (U_FAILURE(status)) locale = icu::Locale::getUS();
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    if (!format) return {};
    // ICU's UDate counts milliseconds since the epoch, the same origin as system_clock's epoch
    // here, so the cast count is passed straight through.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace {

// The field values of a page with the date already formatted (formatting it is the costly part,
// so a layout pass does it once).
FieldValues fieldValuesWithDate(const model::Publication& publication, int pageIndex,
                                std::string date) {
    // pageCount counts every page of the publication, and title comes from the publication's
    // metadata.
    FieldValues values;
    values.pageCount = std::to_string(publication.pages.size());
    values.date = std::move(date);
    values.title = publication.meta.title;
    // Masters get a negative index and show "#" in place of a folio.
    values.pageNumber = pageIndex < 0 ? "#" : model::folioText(publication, pageIndex);
    return values;
}

} // namespace

// Formats the date on every call; layout instead formats it once and shares it across all pages
// through fieldValuesWithDate.
FieldValues pageFieldValues(const model::Publication& publication, int pageIndex,
                            std::chrono::system_clock::time_point now) {
    return fieldValuesWithDate(publication, pageIndex, shortDate(now, publication.meta.lang));
}

// A std::set gives the tags sorted and without duplicates. They come from the publication's
// language, the "lang" string in each style's character JSON, and the resolved language of each
// run.
std::vector<std::string> publicationLanguages(const model::Publication& publication) {
    std::set<std::string> tags;
    if (!publication.meta.lang.empty()) tags.insert(publication.meta.lang);
    const auto langOf = [&](const model::Json& chars) {
        if (chars.is_object() && chars.contains("lang") && chars["lang"].is_string()) {
            const std::string lang = chars["lang"].get<std::string>();
            if (!lang.empty()) tags.insert(lang);
        }
    };
    for (const auto& [id, style] : publication.paragraphStyles)
        if (style) langOf(style->chars);
    for (const auto& [id, style] : publication.characterStyles)
        if (style) langOf(style->chars);
    for (const auto& [id, story] : publication.stories) {
        if (!story) continue;
        for (const model::ParagraphPtr& paragraph : story->paragraphs)
            for (const model::Run& run : paragraph->runs)
                tags.insert(model::resolveRun(publication, *paragraph, run).lang);
    }
    // A resolved run may carry an empty language, and it was inserted unchecked above.
    tags.erase("");
    return {tags.begin(), tags.end()};
}

// A text frame found on a page or a master.
struct TypesetEngine::Collected {
    const model::Item* item = nullptr;
    int pageIndex = -1;   // -1 on a master
    std::string masterId; // empty on a page
    bool leftSide = false;
    // This is the item list handed to collect, so for a frame inside a group it is still the
    // top-level list of that master side. On pages it is not used for obstacles.
    const model::ItemList* layer = nullptr; // the master side holding it
};

// One frame of a chain as laid out now.
struct TypesetEngine::ChainFrame {
    const Collected* frame = nullptr;
    std::string key;
    FieldValues fields;
    int pageIndex = -1; // the page it is laid out for; -1 for a master laid out as itself
    std::optional<std::string> pageId;
};

TypesetEngine::TypesetEngine(const HbFontRegistry& registry, TypesetOptions options)
    : registry_(registry), options_(std::move(options)) {
    // A default clock means layout can call options_.now() unconditionally.
    if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
}

std::shared_future<HyphenationLoadResult>
TypesetEngine::prepare(const model::Publication& publication) {
    // layout polls this future and clears the caches once it is ready.
    pending_ = loadHyphenation(publicationLanguages(publication));
    return *pending_;
}

// Called when the hyphenation load has finished, so results cached before the dictionaries arrived
// are not reused.
void TypesetEngine::clearCache() {
    caches_.prepared.clear();
    caches_.compose.clear();
    caches_.content.clear();
    caches_.lines.clear();
    caches_.resolved.clear();
    caches_.placements.clear();
}

void TypesetEngine::layoutChain(const model::Publication& publication, const std::string& storyId,
                                const std::vector<ChainFrame>& chain, bool registerStory,
                                LayoutResult& result) {
    // 1. Frame inputs: columns and wrap obstacles from the frame's page (and the facing page)
    //    or master side.
    // 2. Flow at full size; when it overflows and a frame shrinks to fit, bisect the scale.
    // 3. Store each frame's layout under its key; register the story.
    std::vector<FrameInput> inputs;
    for (const ChainFrame& cf : chain) {
        const model::Item& item = *cf.frame->item;
        std::vector<WrapObstacle> obstacles;
        // A page frame is wrapped by its page's layers plus the obstacles from the facing page. A
        // master frame laid out as itself is wrapped only by the items of its own side.
        if (cf.pageIndex >= 0) {
            const auto layers = pageLayers(publication, cf.pageIndex);
            obstacles = frameObstacles(item, layers);
            auto facing = facingPageObstacles(publication, cf.pageIndex, item);
            obstacles.insert(obstacles.end(), std::make_move_iterator(facing.begin()),
                             std::make_move_iterator(facing.end()));
        } else if (cf.frame->layer) {
            const model::ItemList* layers[] = {cf.frame->layer};
            obstacles = frameObstacles(item, layers);
        }
        FrameInput input;
        input.key = cf.key;
        input.frameId = item.id;
        input.storyId = storyId;
        input.frame = &item;
        input.fields = cf.fields;
        // Only unrotated frames get a page y position.
        if (item.rotation == 0) input.pageY = item.y;
        input.pageId = cf.pageId;
        input.columns = frameColumns(item, obstacles);
        const auto* data = item.as<model::TextFrameData>();
        // Only text frames are collected, so data is set. The inner height is the frame height
        // less its vertical insets, floored at 0.
        input.innerHeight = std::max(0.0, item.height - data->insets.top - data->insets.bottom);
        inputs.push_back(std::move(input));
    }
    const model::StoryPtr* storyPtr = publication.stories.find(storyId);
    model::Story empty;
    empty.id = storyId;
    const model::Story& story = storyPtr && *storyPtr ? **storyPtr : empty;

    double scale = 1;
    StoryFlow flow = flowStory(registry_, publication, story, inputs, 1, caches_);
    // One frame set to shrink is enough for the whole chain to shrink.
    const bool shrink = std::any_of(chain.begin(), chain.end(), [](const ChainFrame& cf) {
        const auto* data = cf.frame->item->as<model::TextFrameData>();
        return data && data->autoFit == model::AutoFit::Shrink;
    });
    // Bisection keeps the largest scale that fit. Example: with lo 0.05 and hi 1, the first mid is
    // 0.525; if that fits, lo becomes 0.525 and the next mid is 0.7625. After nine rounds the
    // interval is 0.95/512, about 0.0019.
    if (flow.overflow && shrink) {
        double lo = kMinScale, hi = 1;
        std::optional<StoryFlow> best;
        double bestScale = kMinScale;
        for (int round = 0; round < kShrinkRounds; ++round) {
            const double mid = (lo + hi) / 2;
            StoryFlow attempt = flowStory(registry_, publication, story, inputs, mid, caches_);
            if (attempt.overflow) {
                hi = mid;
            } else {
                lo = mid;
                best = std::move(attempt);
                bestScale = mid;
            }
        }
        // When no tried scale fits, the story is flowed at the minimum scale and may still
        // overflow. bestScale then stays at kMinScale.
        if (!best) best = flowStory(registry_, publication, story, inputs, kMinScale, caches_);
        flow = std::move(*best);
        scale = bestScale;
    }
    StoryLayout storyLayout;
    storyLayout.storyId = storyId;
    storyLayout.overflow = flow.overflow;
    for (std::size_t f = 0; f < chain.size(); ++f) {
        // Every frame of the chain gets the same scale. flow.frames is indexed by the chain's
        // position, one frame per input.
        flow.frames[f].fontScale = scale;
        storyLayout.frameIds.push_back(chain[f].key);
        result.frames.insert_or_assign(chain[f].key, std::move(flow.frames[f]));
    }
    // Per-page copies of a master chain pass false here, so the story keeps the master's own frame
    // keys.
    if (registerStory) result.stories.insert_or_assign(storyId, std::move(storyLayout));
}

LayoutResult TypesetEngine::layout(const model::Publication& publication) {
    // 1. Field values of every page and of masters.
    // 2. Collect the text frames of pages and masters (groups searched).
    // 3. Lay out each story's chain: page chains once; master chains as the master, then once
    //    per page showing that master side.
    // 4. Frames no story chain reached are laid out alone.
    // 5. Tables: each cell's story flowed into its own column.
    // 6. Record the statistics and sweep the caches.
    const auto started = std::chrono::steady_clock::now();
    LayoutResult result;
    // wait_for with zero seconds checks for readiness without blocking.
    if (pending_ && pending_->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        pending_.reset();
        clearCache();
    }
    // Without any font face, layout returns an empty result.
    if (!registry_.hasFaces()) return result;
    // The date is formatted once for the whole pass.
    const std::string date = shortDate(options_.now(), publication.meta.lang);
    std::vector<FieldValues> pageFields;
    pageFields.reserve(publication.pages.size());
    for (std::size_t i = 0; i < publication.pages.size(); ++i)
        pageFields.push_back(fieldValuesWithDate(publication, static_cast<int>(i), date));
    const FieldValues masterFields = fieldValuesWithDate(publication, -1, date);

    std::vector<Collected> collected;
    const auto collect = [&](const model::ItemList& items, int pageIndex,
                             const std::string& masterId, bool leftSide) {
        model::walkItems(items, [&](const model::ItemPtr& item, const model::ItemList&, int,
                                    const std::vector<model::ItemPtr>&) {
            if (item && item->as<model::TextFrameData>())
                collected.push_back({item.get(), pageIndex, masterId, leftSide, &items});
            return false;
        });
    };
    for (std::size_t i = 0; i < publication.pages.size(); ++i)
        collect(publication.pages[i]->items, static_cast<int>(i), {}, false);
    for (const model::MasterPagePtr& master : publication.masters) {
        collect(master->items, -1, master->id, false);
        if (master->left) collect(master->left->items, -1, master->id, true);
    }
    // emplace keeps the first frame when two frames share an id.
    std::map<std::string, const Collected*, std::less<>> byId;
    for (const Collected& c : collected)
        byId.emplace(c.item->id, &c);
    // Marks frames reached by a story's chain; those left unmarked are laid out alone afterwards.
    std::set<const Collected*> handled;

    for (const auto& [storyId, story] : publication.stories) {
        if (!story) continue;
        std::vector<const Collected*> frames;
        for (const std::string& id : story->frameIds)
            if (auto found = byId.find(id); found != byId.end()) frames.push_back(found->second);
        if (frames.empty()) continue;
        // A chain keeps only the frames in the same place as its first frame: all on pages, or all
        // on that one master. The dropped frames stay unhandled.
        const std::string masterId = frames.front()->masterId;
        std::erase_if(frames, [&](const Collected* c) { return c->masterId != masterId; });
        std::vector<ChainFrame> chain;
        for (const Collected* c : frames) {
            handled.insert(c);
            if (masterId.empty())
                chain.push_back({c, c->item->id, pageFields[static_cast<std::size_t>(c->pageIndex)],
                                 c->pageIndex, publication.pages[c->pageIndex]->id});
            else
                chain.push_back({c, c->item->id, masterFields, -1, std::nullopt});
        }
        layoutChain(publication, storyId, chain, true, result);
        // A master chain is then laid out again for each page using that master, on the matching
        // side. It is keyed by frameLayoutKey(frame, page) and uses that page's field values.
        if (masterId.empty()) continue;
        const model::MasterPagePtr master = model::masterById(publication, masterId);
        for (std::size_t i = 0; i < publication.pages.size(); ++i) {
            const model::Page& page = *publication.pages[i];
            if (page.masterId != masterId) continue;
            // Pages use the left side only when the master has one and the page is a left page;
            // otherwise they use the right side's frames.
            const bool left =
                master && master->left && model::isLeftPage(publication, static_cast<int>(i));
            std::vector<ChainFrame> pageChain;
            for (const Collected* c : frames)
                if (c->leftSide == left)
                    pageChain.push_back({c, frameLayoutKey(c->item->id, page.id), pageFields[i],
                                         static_cast<int>(i), page.id});
            if (!pageChain.empty()) layoutChain(publication, storyId, pageChain, false, result);
        }
    }
    for (const Collected& c : collected) {
        if (handled.contains(&c)) continue;
        const std::string& storyId = c.item->as<model::TextFrameData>()->storyId;
        ChainFrame cf{
            &c, c.item->id,
            c.pageIndex >= 0 ? pageFields[static_cast<std::size_t>(c.pageIndex)] : masterFields,
            c.pageIndex,
            c.pageIndex >= 0 ? std::optional<std::string>(publication.pages[c.pageIndex]->id)
                             : std::nullopt};
        // A frame laid out alone registers its story only if no chain registered that story
        // already.
        layoutChain(publication, storyId, {cf}, !result.stories.contains(storyId), result);
    }

    // Tables come after frames and reuse the same caches and field values.
    layoutPublicationTables(registry_, publication, pageFields, masterFields, caches_, result);

    stats_.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // Each miss in the prepared-paragraph cache counts as one paragraph shaped.
    stats_.paragraphsShaped = caches_.prepared.misses();
    stats_.paragraphCacheHits = caches_.prepared.hits();
    stats_.lineCacheHits = caches_.lines.hits();
    stats_.lineCacheMisses = caches_.lines.misses();
    // The sweep comes after the statistics are read from the caches.
    caches_.prepared.sweep();
    caches_.compose.sweep();
    caches_.content.sweep();
    caches_.lines.sweep();
    caches_.resolved.sweep();
    caches_.placements.sweep();
    return result;
}

LayoutResult layoutDocument(const model::Publication& publication, const HbFontRegistry& registry) {
    // Each call uses a fresh engine, so no cache survives between calls, and prepare is never
    // called for it.
    TypesetEngine engine(registry);
    return engine.layout(publication);
}

} // namespace pagora::text
