#pragma once
// Text: stories of paragraphs of runs. Text is UTF-16 and every offset counts UTF-16 code units.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Json.h"
#include "model/PersistentVector.h"

namespace pagora::model {

// Control characters inside run text, one UTF-16 unit each.
inline constexpr char16_t LINE_BREAK = u'\u2028';   // forced line break inside a paragraph
inline constexpr char16_t COLUMN_BREAK = u'\u000B'; // continue in the next column
inline constexpr char16_t FRAME_BREAK = u'\u000C';  // continue in the next frame of the chain
inline constexpr char16_t TAB = u'\u0009';
inline constexpr char16_t FIELD = u'\uFFFC'; // placeholder character of a field run
inline constexpr char16_t NBSP = u'\u00A0';
inline constexpr char16_t SOFT_HYPHEN = u'\u00AD';

// Partial attribute records (paragraph or character overrides, the attribute sets of styles) are
// JSON objects: their member order is part of their identity (runs merge only when their
// serialised overrides are equal) and members this version does not know survive.
using Props = Json;

enum class FieldKind { PageNumber, PageCount, Date, Title };

struct Run {
    std::u16string text;
    std::optional<std::string> styleId; // character style, or null
    Props props = Json::object();
    std::optional<FieldKind> field; // a field run's text is exactly one FIELD character
    std::optional<std::string> link;
    Json extra = Json::object();
    bool operator==(const Run&) const = default;
};

struct Paragraph {
    std::optional<std::string> styleId; // null: the publication's default paragraph style
    Props props = Json::object();
    std::vector<Run> runs; // at least one
    Json extra = Json::object();
    bool operator==(const Paragraph&) const = default;
};

using ParagraphPtr = std::shared_ptr<const Paragraph>;
// A persistent sequence: replacing one paragraph shares every other one and costs O(log n).
using ParagraphList = PersistentVector<ParagraphPtr>;

struct Story {
    std::string id;
    std::vector<std::string> frameIds; // frames showing the story, in reading order
    ParagraphList paragraphs;          // at least one
    Json extra = Json::object();
};

using StoryPtr = std::shared_ptr<const Story>;

// A position in a story: paragraph index and UTF-16 offset in that paragraph.
struct TextPosition {
    int para = 0;
    int offset = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// A paragraph with the given style, no overrides and one run holding `text`.
Paragraph makeParagraph(std::u16string text = {}, std::optional<std::string> styleId = {});

std::u16string paragraphText(const Paragraph& paragraph);
int paragraphLength(const Paragraph& paragraph);
// Paragraph texts joined by line feeds.
std::u16string storyText(const Story& story);

// Negative when a is before b, 0 when equal, positive when after.
int comparePositions(TextPosition a, TextPosition b);
std::pair<TextPosition, TextPosition> orderPositions(TextPosition a, TextPosition b);
TextPosition storyEnd(const Story& story);
TextPosition clampPosition(const Story& story, TextPosition position);

} // namespace pagora::model
