#include "model/TextOperations.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "model/Patch.h"
#include "model/Styles.h"

namespace pagora::model {

namespace {

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

int runLength(const Run& run) {
    return static_cast<int>(run.text.size());
}

const Paragraph& paragraphAt(const Story& story, int index) {
    return *story.paragraphs[at(index)];
}

int paragraphCount(const Story& story) {
    return static_cast<int>(story.paragraphs.size());
}

// Stores an edited paragraph; one whose content is unchanged keeps its node.
void storeParagraph(Story& story, int index, Paragraph&& paragraph) {
    const ParagraphPtr& stored = story.paragraphs[at(index)];
    if (stored && *stored == paragraph) return;
    story.paragraphs = withParagraphSet(story.paragraphs, at(index),
                                        std::make_shared<const Paragraph>(std::move(paragraph)));
}

void insertParagraphNodes(Story& story, int index, std::vector<Paragraph>&& paragraphs) {
    std::vector<ParagraphPtr> nodes;
    nodes.reserve(paragraphs.size());
    for (Paragraph& paragraph : paragraphs)
        nodes.push_back(std::make_shared<const Paragraph>(std::move(paragraph)));
    story.paragraphs = withParagraphsInserted(story.paragraphs, at(index), nodes);
}

// An empty run with the formatting (style and props) of `source`.
Run emptyRunLike(const Run& source) {
    Run run;
    run.styleId = source.styleId;
    run.props = source.props;
    return run;
}

// Sets each member of `changes` in `target`, removing members given as null.
void mergeProps(Props& target, const Props& changes) {
    if (!target.is_object()) target = Json::object();
    if (!changes.is_object()) return;
    for (const auto& [key, value] : changes.items()) {
        if (value.is_null()) {
            target.erase(key);
        } else {
            target[key] = value;
        }
    }
}

// Splits text at line feeds after turning CR LF and lone CR into line feeds.
std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// The runs from `first` to the end, removed from the paragraph.
std::vector<Run> detachRuns(Paragraph& paragraph, int first) {
    auto begin = paragraph.runs.begin() + first;
    std::vector<Run> tail(std::make_move_iterator(begin),
                          std::make_move_iterator(paragraph.runs.end()));
    paragraph.runs.erase(begin, paragraph.runs.end());
    return tail;
}

void appendRuns(Paragraph& paragraph, std::vector<Run>&& runs) {
    std::move(runs.begin(), runs.end(), std::back_inserter(paragraph.runs));
}

// The range of a paragraph that lies between two ordered positions.
std::pair<int, int> rangeIn(const Story& story, int para, TextPosition start, TextPosition end) {
    const int from = para == start.para ? start.offset : 0;
    const int to = para == end.para ? end.offset : paragraphLength(paragraphAt(story, para));
    return {from, to};
}

} // namespace

namespace detail {

bool storyChanged(const Story& stored, const Story& working) {
    // Paragraph nodes compare by identity (shared_ptr equality); lists that share their storage
    // compare without visiting every element.
    return stored.id != working.id || stored.frameIds != working.frameIds ||
           stored.extra != working.extra || !(stored.paragraphs == working.paragraphs);
}

} // namespace detail

const Run& runForFormatting(const Paragraph& paragraph, int offset) {
    static const Run kEmptyRun;
    int start = 0;
    for (const Run& run : paragraph.runs) {
        const int end = start + runLength(run);
        if (start < offset && offset <= end && !run.field) return run;
        start = end;
    }
    for (const Run& run : paragraph.runs) {
        if (!run.field) return run;
    }
    return paragraph.runs.empty() ? kEmptyRun : paragraph.runs.front();
}

int splitRunsAt(Paragraph& paragraph, int offset) {
    offset = std::max(offset, 0);
    int start = 0;
    for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
        if (offset == start) return static_cast<int>(i);
        const int length = runLength(paragraph.runs[i]);
        if (offset < start + length) {
            Run second = paragraph.runs[i];
            const auto cut = at(offset - start);
            second.text.erase(0, cut);
            paragraph.runs[i].text.erase(cut);
            paragraph.runs.insert(paragraph.runs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  std::move(second));
            return static_cast<int>(i) + 1;
        }
        start += length;
    }
    return static_cast<int>(paragraph.runs.size());
}

void normalizeRuns(Paragraph& paragraph) {
    std::optional<Run> first;
    if (!paragraph.runs.empty()) first = emptyRunLike(paragraph.runs.front());
    std::erase_if(paragraph.runs, [](const Run& run) { return run.text.empty() && !run.field; });
    mergeEqualRuns(paragraph.runs);
    if (paragraph.runs.empty()) paragraph.runs.push_back(first ? std::move(*first) : Run{});
}

TextPosition insertText(Story& story, TextPosition position, std::u16string_view text,
                        const std::optional<RunFormat>& format) {
    // 1. Clamp, and split the text into lines at any kind of line end.
    // 2. New runs copy the formatting run's style, props and link, or take the given format.
    // 3. The first line goes into the paragraph at the caret.
    // 4. Further lines break the paragraph: middle lines become paragraphs styled like the one
    //    where the insert began, and the last line starts the paragraph after the break.
    if (story.paragraphs.empty()) return {};
    position = clampPosition(story, position);
    const std::vector<std::u16string> lines = splitLines(text);
    const int para = position.para;
    Paragraph paragraph = paragraphAt(story, para);

    Run source = runForFormatting(paragraph, position.offset);
    if (format) {
        source.styleId = format->styleId;
        source.props = format->props;
        source.field.reset();
    }
    auto makeRun = [&](const std::u16string& line) {
        Run run;
        run.text = line;
        run.styleId = source.styleId;
        run.props = source.props;
        run.link = source.link;
        return run;
    };

    const int index = splitRunsAt(paragraph, position.offset);
    paragraph.runs.insert(paragraph.runs.begin() + index, makeRun(lines.front()));
    TextPosition caret{para, position.offset + static_cast<int>(lines.front().size())};
    if (lines.size() == 1) {
        normalizeRuns(paragraph);
        storeParagraph(story, para, std::move(paragraph));
        return caret;
    }

    const std::optional<std::string> styleId = paragraph.styleId;
    const Props props = paragraph.props;
    storeParagraph(story, para, std::move(paragraph));
    const TextPosition next = splitParagraph(story, caret);
    std::vector<Paragraph> middle;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        Paragraph added;
        added.styleId = styleId;
        added.props = props;
        added.runs.push_back(makeRun(lines[i]));
        middle.push_back(std::move(added));
    }
    const int last = next.para + static_cast<int>(middle.size());
    insertParagraphNodes(story, next.para, std::move(middle));
    Paragraph following = paragraphAt(story, last);
    following.runs.insert(following.runs.begin(), makeRun(lines.back()));
    normalizeRuns(following);
    storeParagraph(story, last, std::move(following));
    return {last, static_cast<int>(lines.back().size())};
}

TextPosition insertFieldRun(Story& story, TextPosition position, FieldKind kind) {
    if (story.paragraphs.empty()) return {};
    position = clampPosition(story, position);
    Paragraph paragraph = paragraphAt(story, position.para);
    Run run = runForFormatting(paragraph, position.offset);
    run.text = std::u16string(1, FIELD);
    run.field = kind;
    const int index = splitRunsAt(paragraph, position.offset);
    paragraph.runs.insert(paragraph.runs.begin() + index, std::move(run));
    normalizeRuns(paragraph);
    storeParagraph(story, position.para, std::move(paragraph));
    return {position.para, position.offset + 1};
}

TextPosition splitParagraph(Story& story, TextPosition position,
                            const std::optional<std::string>& nextStyleId) {
    // 1. Clamp and note whether the break is at the end of the paragraph.
    // 2. The runs from the offset on move to the new paragraph; a side left without runs gets an
    //    empty run formatted like the text at the offset, so the formatting is not lost.
    // 3. Style the new paragraph; a drop cap stays with the first paragraph.
    // 4. Normalise both and insert the new paragraph after the current one.
    if (story.paragraphs.empty()) return {};
    position = clampPosition(story, position);
    Paragraph head = paragraphAt(story, position.para);
    const bool atEnd = position.offset >= paragraphLength(head);
    const Run formatting = emptyRunLike(runForFormatting(head, position.offset));

    Paragraph added;
    added.runs = detachRuns(head, splitRunsAt(head, position.offset));
    if (added.runs.empty()) added.runs.push_back(formatting);
    if (head.runs.empty()) head.runs.push_back(formatting);

    if (atEnd && nextStyleId) {
        added.styleId = nextStyleId;
        added.props = head.styleId == nextStyleId ? head.props : Json::object();
    } else {
        added.styleId = head.styleId;
        added.props = head.props;
    }
    if (added.props.is_object()) added.props.erase("dropCap");

    normalizeRuns(head);
    normalizeRuns(added);
    storeParagraph(story, position.para, std::move(head));
    std::vector<Paragraph> inserted;
    inserted.push_back(std::move(added));
    insertParagraphNodes(story, position.para + 1, std::move(inserted));
    return {position.para + 1, 0};
}

TextPosition deleteRange(Story& story, TextPosition a, TextPosition b) {
    // 1. Order and clamp; a collapsed range changes nothing.
    // 2. Within one paragraph remove the runs between the two split points.
    // 3. Across paragraphs cut the first paragraph at the start, append the end paragraph's text
    //    after the end and remove the paragraphs in between and the end paragraph.
    // 4. A paragraph left empty keeps the formatting of the first removed text.
    if (story.paragraphs.empty()) return {};
    auto [start, end] = orderPositions(clampPosition(story, a), clampPosition(story, b));
    if (start == end) return start;
    Paragraph paragraph = paragraphAt(story, start.para);

    if (start.para == end.para) {
        const int first = splitRunsAt(paragraph, start.offset);
        const int last = splitRunsAt(paragraph, end.offset);
        const Run remembered = emptyRunLike(paragraph.runs[at(first)]);
        paragraph.runs.erase(paragraph.runs.begin() + first, paragraph.runs.begin() + last);
        if (paragraphLength(paragraph) == 0) paragraph.runs.assign(1, remembered);
        normalizeRuns(paragraph);
        storeParagraph(story, start.para, std::move(paragraph));
        return start;
    }

    const int first = splitRunsAt(paragraph, start.offset);
    std::optional<Run> remembered;
    if (at(first) < paragraph.runs.size()) {
        remembered = emptyRunLike(paragraph.runs[at(first)]);
    } else if (first > 0) {
        remembered = emptyRunLike(paragraph.runs[at(first - 1)]);
    }
    paragraph.runs.erase(paragraph.runs.begin() + first, paragraph.runs.end());
    Paragraph endParagraph = paragraphAt(story, end.para);
    appendRuns(paragraph, detachRuns(endParagraph, splitRunsAt(endParagraph, end.offset)));
    if (paragraphLength(paragraph) == 0) paragraph.runs.assign(1, remembered.value_or(Run{}));
    normalizeRuns(paragraph);
    storeParagraph(story, start.para, std::move(paragraph));
    story.paragraphs = withParagraphsErased(story.paragraphs, at(start.para + 1), at(end.para + 1));
    return start;
}

void setRunProps(Story& story, TextPosition a, TextPosition b, const Props& props,
                 const StyleIdChange& styleId) {
    if (story.paragraphs.empty()) return;
    auto [start, end] = orderPositions(clampPosition(story, a), clampPosition(story, b));
    for (int para = start.para; para <= end.para; ++para) {
        auto [from, to] = rangeIn(story, para, start, end);
        Paragraph paragraph = paragraphAt(story, para);
        const bool empty = paragraphLength(paragraph) == 0;
        if (from == to && !empty) continue;
        int first = 0;
        int last = static_cast<int>(paragraph.runs.size());
        if (!empty) {
            first = splitRunsAt(paragraph, from);
            last = splitRunsAt(paragraph, to);
        }
        for (int i = first; i < last; ++i) {
            Run& run = paragraph.runs[at(i)];
            mergeProps(run.props, props);
            if (styleId) run.styleId = *styleId;
        }
        normalizeRuns(paragraph);
        storeParagraph(story, para, std::move(paragraph));
    }
}

void clearRunFormatting(Story& story, TextPosition a, TextPosition b, ClearStyle clearStyle) {
    if (story.paragraphs.empty()) return;
    auto [start, end] = orderPositions(clampPosition(story, a), clampPosition(story, b));
    if (start == end) return;
    for (int para = start.para; para <= end.para; ++para) {
        auto [from, to] = rangeIn(story, para, start, end);
        if (from == to) continue;
        Paragraph paragraph = paragraphAt(story, para);
        const int first = splitRunsAt(paragraph, from);
        const int last = splitRunsAt(paragraph, to);
        for (int i = first; i < last; ++i) {
            Run& run = paragraph.runs[at(i)];
            run.props = Json::object();
            if (clearStyle == ClearStyle::Yes) run.styleId.reset();
        }
        normalizeRuns(paragraph);
        storeParagraph(story, para, std::move(paragraph));
    }
}

namespace {

// Calls `edit` with a copy of each paragraph first…last (ordered, clamped) and stores it.
template <class Edit> void editParagraphs(Story& story, int first, int last, Edit&& edit) {
    if (story.paragraphs.empty()) return;
    const int maxIndex = paragraphCount(story) - 1;
    first = std::clamp(first, 0, maxIndex);
    last = std::clamp(last, 0, maxIndex);
    if (first > last) std::swap(first, last);
    for (int para = first; para <= last; ++para) {
        Paragraph paragraph = paragraphAt(story, para);
        edit(paragraph);
        storeParagraph(story, para, std::move(paragraph));
    }
}

} // namespace

void setParagraphPropsRange(Story& story, int first, int last, const Props& props) {
    editParagraphs(story, first, last,
                   [&](Paragraph& paragraph) { mergeProps(paragraph.props, props); });
}

void setParagraphStyleRange(Story& story, int first, int last,
                            const std::optional<std::string>& styleId, ClearProps clearProps) {
    editParagraphs(story, first, last, [&](Paragraph& paragraph) {
        paragraph.styleId = styleId;
        if (clearProps == ClearProps::Yes) paragraph.props = Json::object();
    });
}

std::vector<Paragraph> copyRange(const Story& story, TextPosition a, TextPosition b) {
    if (story.paragraphs.empty()) return {makeParagraph()};
    auto [start, end] = orderPositions(clampPosition(story, a), clampPosition(story, b));
    if (start == end) return {makeParagraph()};
    std::vector<Paragraph> copies;
    for (int para = start.para; para <= end.para; ++para) {
        Paragraph copy = paragraphAt(story, para);
        // Cut the end first, so that the start offset still counts from the paragraph start.
        if (para == end.para) detachRuns(copy, splitRunsAt(copy, end.offset));
        if (para == start.para) {
            const int first = splitRunsAt(copy, start.offset);
            copy.runs.erase(copy.runs.begin(), copy.runs.begin() + first);
        }
        normalizeRuns(copy);
        copies.push_back(std::move(copy));
    }
    return copies;
}

TextPosition insertParagraphs(Story& story, TextPosition position,
                              const std::vector<Paragraph>& paragraphs) {
    // 1. Nothing to paste changes nothing.
    // 2. Detach the target paragraph's runs after the offset.
    // 3. The first pasted paragraph's runs join the target (its style and props are not used).
    // 4. The remaining paragraphs follow with their own styles and props; the detached runs end
    //    the last paragraph pasted.
    if (paragraphs.empty() || story.paragraphs.empty()) return position;
    position = clampPosition(story, position);
    Paragraph target = paragraphAt(story, position.para);
    std::vector<Run> tail = detachRuns(target, splitRunsAt(target, position.offset));
    std::vector<Run> firstRuns = paragraphs.front().runs;
    appendRuns(target, std::move(firstRuns));

    if (paragraphs.size() == 1) {
        const int end = paragraphLength(target);
        appendRuns(target, std::move(tail));
        normalizeRuns(target);
        storeParagraph(story, position.para, std::move(target));
        return {position.para, end};
    }

    std::vector<Paragraph> rest(paragraphs.begin() + 1, paragraphs.end());
    const int end = paragraphLength(rest.back());
    appendRuns(rest.back(), std::move(tail));
    for (Paragraph& paragraph : rest)
        normalizeRuns(paragraph);
    normalizeRuns(target);
    const int lastIndex = position.para + static_cast<int>(rest.size());
    storeParagraph(story, position.para, std::move(target));
    insertParagraphNodes(story, position.para + 1, std::move(rest));
    return {lastIndex, end};
}

} // namespace pagora::model
