#pragma once
// Gathers the paragraphs a text converter produces: one paragraph is open at a time, text is
// appended to it as runs, and finished paragraphs are kept only when they hold something.

#include <optional>
#include <string>
#include <vector>

#include "model/Json.h"
#include "model/Story.h"

namespace pagora::import::text {

// What a converter returns: the paragraphs and the warnings for the user (without duplicates).
struct Converted {
    std::vector<model::Paragraph> paragraphs;
    std::vector<std::string> warnings;
};

// Adds the warning unless it is already listed.
void addWarning(std::vector<std::string>& warnings, const std::string& warning);

// The formatting of a run: character style, direct properties and link.
struct RunFormat {
    std::optional<std::string> styleId;
    model::Json props = model::Json::object();
    std::optional<std::string> link;
};

enum class KeepEmpty { No, Yes };

class ParagraphCollector {
public:
    // Finishes the open paragraph and opens a new one.
    void start(std::optional<std::string> styleId, model::Json props = model::Json::object(),
               KeepEmpty keepEmpty = KeepEmpty::No);
    // Appends a run; opens a plain paragraph when none is open. Empty text is ignored.
    void text(std::u16string_view text, const RunFormat& format = {});
    // The same, taking over the text and the formatting.
    void text(std::u16string&& text, RunFormat&& format);
    // Finishes the open paragraph: kept when a run has text or it was marked keep-empty.
    void end();
    // Marks the open paragraph to be kept even when it stays empty.
    void keepOpenParagraph();
    bool hasOpen() const { return open_.has_value(); }
    // The open paragraph, when there is one.
    model::Paragraph* open() { return open_ ? &*open_ : nullptr; }
    std::size_t size() const { return done_.size(); }
    std::vector<model::Paragraph>& paragraphs() { return done_; }
    // Ends the open paragraph and hands over all paragraphs.
    std::vector<model::Paragraph> finish();

private:
    std::vector<model::Paragraph> done_;
    std::optional<model::Paragraph> open_;
    bool keepEmpty_ = false;
};

} // namespace pagora::import::text
