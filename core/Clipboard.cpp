/*
 * Moves selections through a clipboard payload. Copying gathers either the paragraphs of a text
 * range or the selected items with the stories and pictures they show, plus a plain-text form. The
 * paste functions put a payload, plain text or paragraphs back through the editor under the label
 * "Paste", then select what was added. `payloadToJson` writes a payload, and `payloadFromJson`
 * reads one back under size limits: it drops unknown item kinds, checks the rest by wrapping it in
 * a one-page publication for the publication reader, and strips links of disallowed kinds.
 */
#include "core/Clipboard.h"

#include <algorithm>

#include "core/Editor.h"
#include "core/PublicationFile.h"
#include "model/Base64.h"
#include "model/ItemOperations.h"
#include "model/Json.h"
#include "model/Links.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/TextOperations.h"
#include "model/Utf.h"

namespace pagora::core {

namespace {

using model::Json;

// Adds what an item shows (stories, pictures), through groups.
void collect(const model::Publication& doc, const AssetStore& store, const model::Item& item,
             ClipboardPayload& out) {
    // Stories already collected, and ids with no story or a null one, are skipped, so a story
    // shown by several frames or cells is stored once.
    const auto addStory = [&](const std::string& id) {
        if (out.stories.contains(id)) return;
        if (const model::StoryPtr* story = doc.stories.find(id); story && *story)
            out.stories.put(id, *story);
    };
    if (const auto* frame = item.as<model::TextFrameData>()) addStory(frame->storyId);
    if (const auto* table = item.as<model::TableData>())
        for (const auto& row : table->cells)
            for (const auto& cell : row)
                addStory(cell.storyId);
    // Each asset is listed once. Its bytes are copied only when the store holds non-null data, and
    // an asset missing from the publication adds neither.
    if (const auto* image = item.as<model::ImageData>(); image && image->assetId) {
        const model::AssetPtr* asset = doc.assets.find(*image->assetId);
        const bool listed =
            std::any_of(out.assets.begin(), out.assets.end(),
                        [&](const model::Asset& a) { return a.id == *image->assetId; });
        if (asset && *asset && !listed) {
            out.assets.push_back(**asset);
            if (const auto it = store.find(*image->assetId); it != store.end() && it->second)
                out.assetData.emplace(it->first, it->second);
        }
    }
    if (const auto* group = item.as<model::GroupData>())
        for (const auto& child : group->children)
            collect(doc, store, *child, out);
}

// Paragraphs are joined with "\n"; for example, paragraphs "ab" and "c" give "ab\nc".
std::string joinParagraphs(const std::vector<model::Paragraph>& paragraphs) {
    std::u16string text;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) text += u'\n';
        text += model::paragraphText(paragraphs[i]);
    }
    return model::utf16ToUtf8(text);
}

bool isBlank(std::u16string_view text) {
    // `all_of` is true on empty text, so empty text counts as blank and `pasteTextBox` refuses it.
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\u00A0' ||
               c == u'\u2028' || c == u'\u2029' || c == u'\v' || c == u'\f';
    });
}

// Counts items through groups in raw JSON, stopping past the limit, without recursion.
std::size_t countItems(const Json& items, std::size_t limit) {
    // Children count like top-level items. Counting stops at the first item past the limit, so at
    // most limit + 1 is returned. For example, with limit 2 and [a, group{b, c}]: a is 1, the
    // group is 2, and b makes 3, which stops the count.
    std::size_t count = 0;
    std::vector<const Json*> pending{&items};
    while (!pending.empty() && count <= limit) {
        const Json* list = pending.back();
        pending.pop_back();
        if (!list->is_array()) continue;
        for (const Json& item : *list) {
            if (++count > limit) break;
            // Only objects are searched for "children"; an array that is not a list is skipped
            // when popped.
            if (item.is_object() && item.contains("children")) pending.push_back(&item["children"]);
        }
    }
    return count;
}

bool knownItemType(const Json& item) {
    // Items that are not objects or lack a string "type" count as unknown.
    if (!item.is_object() || !item.contains("type") || !item["type"].is_string()) return false;
    const std::string type = item["type"].get<std::string>();
    return type == "text" || type == "image" || type == "shape" || type == "group" ||
           type == "table";
}

// Drops items of kinds this program cannot paste, through groups; returns how many.
int dropUnknownItems(Json& items) {
    // A dropped group counts as one item, and its children are neither counted nor searched.
    int dropped = 0;
    std::vector<Json*> pending{&items};
    while (!pending.empty()) {
        Json* list = pending.back();
        pending.pop_back();
        if (!list->is_array()) continue;
        // Each array is rebuilt from the known items and then replaces the original.
        Json kept = Json::array();
        for (Json& item : *list) {
            if (!knownItemType(item)) {
                ++dropped;
                continue;
            }
            kept.push_back(std::move(item));
        }
        *list = std::move(kept);
        // Kept items are all objects, since `knownItemType` requires one, so `contains` is safe to
        // call on them.
        for (Json& item : *list)
            if (item.contains("children")) pending.push_back(&item["children"]);
    }
    return dropped;
}

// Removes links other than web and mail addresses; returns how many.
int dropUnsafeLinks(model::Paragraph& paragraph) {
    int dropped = 0;
    for (model::Run& run : paragraph.runs) {
        // Only runs that have a link are checked; the run's text and other attributes stay.
        if (run.link && !model::isAllowedLink(*run.link)) {
            run.link.reset();
            ++dropped;
        }
    }
    return dropped;
}

// Fixed ids for the story and page that `payloadFromJson` builds around the pasted data.
constexpr const char* kTextStoryId = "story_clipboard";
constexpr const char* kPageId = "page_clipboard";

} // namespace

// Turns CRLF and lone CR into LF; "a\r\nb\rc" becomes "a\nb\nc".
std::u16string normalizeLineEnds(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<ClipboardPayload> copySelection(const Editor& editor) {
    ClipboardPayload payload;
    // In text mode, an empty range or a missing story gives nothing; otherwise the payload is the
    // range's paragraphs and their joined text.
    if (editor.isEditingText()) {
        const auto range = editor.textRange();
        const model::StoryPtr story = editor.story();
        if (!range || !story || range->first == range->second) return std::nullopt;
        payload.kind = ClipboardPayload::Kind::Text;
        payload.paragraphs = model::copyRange(*story, range->first, range->second);
        payload.plainText = joinParagraphs(payload.paragraphs);
        return payload;
    }
    // In item mode, nothing is copied when nothing is selected.
    const auto items = editor.selectedItems();
    if (items.empty()) return std::nullopt;
    payload.kind = ClipboardPayload::Kind::Items;
    const model::Publication& doc = *editor.publication();
    for (const auto& item : items) {
        payload.items.push_back(item);
        collect(doc, editor.assets(), *item, payload);
    }
    std::string text;
    bool first = true;
    // The plain text joins the collected stories with a blank line, in the iteration order of
    // `payload.stories`.
    for (const auto& [id, story] : payload.stories) {
        if (!first) text += "\n\n";
        first = false;
        text += model::utf16ToUtf8(model::storyText(*story));
    }
    payload.plainText = std::move(text);
    return payload;
}

std::optional<ClipboardPayload> cutSelection(Editor& editor) {
    // Nothing is deleted when the copy failed. The range dereferenced below exists, because a text
    // copy succeeds only with a range.
    std::optional<ClipboardPayload> payload = copySelection(editor);
    if (!payload) return std::nullopt;
    if (editor.isEditingText()) {
        const auto range = editor.textRange();
        // The payload is returned whether or not the deletion took effect.
        editor.textChange("Cut", std::nullopt, [&](model::Story& story) {
            return model::deleteRange(story, range->first, range->second);
        });
    } else {
        editor.deleteSelection();
    }
    return payload;
}

bool pastePlainText(Editor& editor, std::u16string_view text) {
    const auto range = editor.textRange();
    if (!range) return false;
    return editor.textChange("Paste", std::nullopt, [&](model::Story& story) {
        // The selected text is deleted first, and the insertion starts at the position the
        // deletion returns.
        const model::TextPosition at = model::deleteRange(story, range->first, range->second);
        return model::insertText(story, at, normalizeLineEnds(text));
    });
}

bool pastePayload(Editor& editor, const ClipboardPayload& payload, double offset) {
    // While editing text, rich paragraphs are preferred; plain text is the fallback.
    if (editor.isEditingText()) {
        if (!payload.paragraphs.empty()) {
            const auto range = editor.textRange();
            return editor.textChange("Paste", std::nullopt, [&](model::Story& story) {
                const model::TextPosition at =
                    model::deleteRange(story, range->first, range->second);
                return model::insertParagraphs(story, at, payload.paragraphs);
            });
        }
        if (payload.plainText.empty()) return false;
        return pastePlainText(editor, model::utf8ToUtf16(payload.plainText));
    }
    if (payload.items.empty()) return false;
    // Picture bytes go into the editor's store before the change, and only for ids the store does
    // not hold yet.
    for (const auto& [id, bytes] : payload.assetData)
        if (bytes && !editor.assets().count(id)) editor.mutableAssets().emplace(id, bytes);
    const std::string container = editor.activeContainerId();
    std::vector<std::string> pasted;
    editor.apply("Paste", [&](model::Publication& p) {
        // Assets already in the publication are kept as they are, not replaced.
        for (const model::Asset& asset : payload.assets)
            if (!p.assets.contains(asset.id)) model::addAsset(p, asset);
        // The same offset moves the pasted items both across and down.
        pasted = model::pasteItems(p, container, payload.items, payload.stories, offset, offset);
    });
    // Returns false, without touching the selection, when no item was pasted.
    if (pasted.empty()) return false;
    editor.selectChangeResult(pasted);
    return true;
}

bool pasteTextBox(Editor& editor, std::u16string_view text, const model::Rect& box) {
    if (isBlank(text)) return false;
    // The new story's id ties the frame to it; the frame id is kept for the selection after the
    // change.
    model::Story story = model::newStory(normalizeLineEnds(text));
    model::Item frame = model::newTextFrame(box, story.id);
    const std::string frameId = frame.id;
    const std::string container = editor.activeContainerId();
    if (!editor.apply("Paste", [&](model::Publication& p) {
            model::insertTextFrameWithStory(p, container, frame, story);
        }))
        return false;
    editor.selectChangeResult({frameId});
    return true;
}

PasteTarget pasteTargetOf(const Editor& editor) {
    PasteTarget target{editor.publication()->id, std::nullopt};
    // The target names the publication and, while text is selected, its story.
    if (editor.selection().text) target.storyId = editor.selection().text->storyId;
    return target;
}

bool pasteParagraphs(Editor& editor, const PasteTarget& target,
                     std::vector<model::Paragraph> paragraphs, const model::Rect& box) {
    // Refuses when the editor's target has changed since `target` was taken, whether a different
    // publication or story, or when there is nothing to paste.
    if (pasteTargetOf(editor) != target || paragraphs.empty()) return false;
    if (target.storyId) {
        ClipboardPayload payload;
        payload.paragraphs = std::move(paragraphs);
        return pastePayload(editor, payload);
    }
    model::Story story = model::newStory();
    std::vector<model::ParagraphPtr> shared;
    // Without a story target, the paragraphs become a new story in a new frame at `box`.
    for (model::Paragraph& paragraph : paragraphs)
        shared.push_back(std::make_shared<const model::Paragraph>(std::move(paragraph)));
    story.paragraphs = model::ParagraphList(shared.begin(), shared.end());
    model::Item frame = model::newTextFrame(box, story.id);
    const std::string frameId = frame.id;
    const std::string container = editor.activeContainerId();
    if (!editor.apply("Paste", [&](model::Publication& p) {
            model::insertTextFrameWithStory(p, container, frame, story);
        }))
        return false;
    editor.selectChangeResult({frameId});
    return true;
}

model::Rect pastedTextBoxOnPage(const model::PageSetup& setup) {
    // Centred and capped in size; on a 612×792 page the box is 360×200 at (126, 296).
    const double width = std::min(0.6 * setup.width, 360.0);
    const double height = std::min(0.4 * setup.height, 200.0);
    return {(setup.width - width) / 2, (setup.height - height) / 2, width, height};
}

std::string payloadToJson(const ClipboardPayload& payload) {
    Json root = Json::object();
    // The kind tag is what `payloadFromJson` checks first.
    root["kind"] = kClipboardKind;
    // A text payload writes only its paragraphs; the item fields are left out.
    if (payload.kind == ClipboardPayload::Kind::Text) {
        Json paragraphs = Json::array();
        for (const model::Paragraph& paragraph : payload.paragraphs)
            paragraphs.push_back(model::toJson(paragraph));
        root["paragraphs"] = std::move(paragraphs);
    } else {
        Json items = Json::array();
        for (const auto& item : payload.items)
            items.push_back(model::toJson(*item));
        root["items"] = std::move(items);
        Json stories = Json::object();
        for (const auto& [id, story] : payload.stories)
            stories[id] = model::toJson(*story);
        root["stories"] = std::move(stories);
        Json assets = Json::object();
        for (const model::Asset& asset : payload.assets)
            assets[asset.id] = model::toJson(asset);
        root["assets"] = std::move(assets);
        Json data = Json::object();
        for (const auto& [id, bytes] : payload.assetData)
            if (bytes) data[id] = Json{{"__u8", model::base64Encode(*bytes)}};
        root["assetData"] = std::move(data);
    }
    // The plain text is written for both kinds.
    root["plainText"] = payload.plainText;
    return model::writeJson(root);
}

ClipboardReadResult payloadFromJson(std::string_view text) {
    // 1. Bound and parse; 2. check the kind; 3. drop items of unknown kinds; 4. check items,
    //    stories and assets as an opened file's are, through the publication reader; 5. decode
    //    the picture bytes of listed assets; 6. remove links of other schemes.
    ClipboardReadResult result;
    // Each early return gives a result with no payload; only warnings gathered before it are kept.
    if (text.size() > kMaxClipboardJsonBytes) return result;
    Json root;
    try {
        root = model::parseJson(text);
    } catch (const std::exception&) {
        return result;
    }
    if (!root.is_object() || !root.contains("kind") || root["kind"] != kClipboardKind)
        return result;

    // Items are copied, so dropping unknown kinds leaves `root` unchanged; missing items mean an
    // empty list.
    Json items = root.contains("items") && root["items"].is_array() ? root["items"] : Json::array();
    // The count runs before unknown kinds are dropped, so the limit covers every item that was
    // sent.
    if (countItems(items, kMaxClipboardItems) > kMaxClipboardItems) return result;
    if (const int dropped = dropUnknownItems(items); dropped > 0)
        result.warnings.push_back(std::to_string(dropped) +
                                  (dropped == 1 ? " pasted item was" : " pasted items were") +
                                  " of a kind this version cannot show and left out.");
    Json stories =
        root.contains("stories") && root["stories"].is_object() ? root["stories"] : Json::object();
    // Text paragraphs are added as a story under the fixed id, so the reader checks them like any
    // other story.
    const bool textPayload = root.contains("paragraphs") && root["paragraphs"].is_array();
    if (textPayload)
        stories[kTextStoryId] = Json{{"id", kTextStoryId}, {"paragraphs", root["paragraphs"]}};
    // The paragraph limit covers every story, including the one built from the text paragraphs.
    std::size_t paragraphCount = 0;
    for (const auto& [id, story] : stories.items())
        if (story.is_object() && story.contains("paragraphs") && story["paragraphs"].is_array())
            paragraphCount += story["paragraphs"].size();
    if (paragraphCount > kMaxClipboardParagraphs) return result;

    // A 612×792 publication with a single page that holds all the items, so items, stories and
    // assets are checked together.
    Json doc = {{"format", model::kPublicationFormat},
                {"version", model::kPublicationVersion},
                {"setup", {{"width", 612}, {"height", 792}}},
                {"pages", Json::array({Json{{"id", kPageId}, {"items", std::move(items)}}})},
                {"stories", std::move(stories)},
                {"assets", root.contains("assets") && root["assets"].is_object() ? root["assets"]
                                                                                 : Json::object()}};
    model::Publication checked;
    try {
        // Any reader exception rejects the whole payload.
        checked = normalizePublication(doc).publication;
    } catch (const std::exception&) {
        return result;
    }

    ClipboardPayload payload;
    int droppedLinks = 0;
    // A story is copied only when one of its paragraphs lost a link; otherwise its shared pointer
    // is reused as is.
    for (const auto& [id, story] : checked.stories) {
        model::Story copy = *story;
        bool changed = false;
        for (std::size_t i = 0; i < copy.paragraphs.size(); ++i) {
            model::Paragraph paragraph = *copy.paragraphs[i];
            if (const int dropped = dropUnsafeLinks(paragraph); dropped > 0) {
                droppedLinks += dropped;
                copy.paragraphs = model::withParagraphSet(
                    copy.paragraphs, i, std::make_shared<const model::Paragraph>(paragraph));
                changed = true;
            }
        }
        // The paragraphs of the story under the fixed id go to `payload.paragraphs`, not to the
        // stories.
        if (id == kTextStoryId) {
            for (const auto& paragraph : copy.paragraphs)
                payload.paragraphs.push_back(*paragraph);
            continue;
        }
        payload.stories.put(id, changed ? std::make_shared<const model::Story>(std::move(copy))
                                        : story);
    }
    if (droppedLinks > 0)
        result.warnings.push_back("Links other than web and mail addresses were removed.");

    if (textPayload) {
        payload.kind = ClipboardPayload::Kind::Text;
        payload.plainText = joinParagraphs(payload.paragraphs);
        // A text payload left with no paragraphs after checking gives nothing.
        if (payload.paragraphs.empty()) return result;
    } else {
        payload.kind = ClipboardPayload::Kind::Items;
        payload.items = checked.pages.front()->items;
        if (payload.items.empty()) return result;
        const Json* data = root.contains("assetData") && root["assetData"].is_object()
                               ? &root["assetData"]
                               : nullptr;
        // Every checked asset is listed. Bytes are attached only for a well-formed "__u8" string
        // that decodes; otherwise the asset stays without bytes.
        for (const auto& [id, asset] : checked.assets) {
            payload.assets.push_back(*asset);
            if (!data || !data->contains(id)) continue;
            const Json& entry = (*data)[id];
            if (!entry.is_object() || !entry.contains("__u8") || !entry["__u8"].is_string())
                continue;
            if (auto bytes = model::base64Decode(entry["__u8"].get_ref<const std::string&>()))
                payload.assetData.emplace(id, std::make_shared<const Bytes>(std::move(*bytes)));
        }
        std::string plain;
        for (const auto& [id, story] : payload.stories) {
            if (!plain.empty()) plain += "\n\n";
            plain += model::utf16ToUtf8(model::storyText(*story));
        }
        payload.plainText = std::move(plain);
    }
    // A string "plainText" in the JSON replaces the text derived above.
    if (root.contains("plainText") && root["plainText"].is_string())
        payload.plainText = root["plainText"].get<std::string>();
    result.payload = std::move(payload);
    return result;
}

} // namespace pagora::core
