/*
 * Collects converter output as paragraphs, one open at a time. start() finishes the previous
 * paragraph before opening a new one, text() opens a plain one when needed, and end() decides
 * whether the open paragraph is kept. finish() ends the last one and hands over the list.
 */
#include "import/text/ParagraphCollector.h"

#include <algorithm>

#include "model/TextOperations.h"

namespace pagora::import::text {

void addWarning(std::vector<std::string>& warnings, const std::string& warning) {
    // Linear search; the first occurrence keeps its place in the list.
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
        warnings.push_back(warning);
}

void ParagraphCollector::start(std::optional<std::string> styleId, model::Json props,
                               KeepEmpty keepEmpty) {
    end();
    open_.emplace();
    open_->styleId = std::move(styleId);
    open_->props = std::move(props);
    // The keep-empty mark belongs to this paragraph only; end() clears it.
    keepEmpty_ = keepEmpty == KeepEmpty::Yes;
}

void ParagraphCollector::text(std::u16string_view text, const RunFormat& format) {
    if (text.empty()) return;
    if (!open_) start(std::nullopt);
    model::Run run;
    run.text = std::u16string(text);
    run.styleId = format.styleId;
    run.props = format.props;
    run.link = format.link;
    open_->runs.push_back(std::move(run));
}

void ParagraphCollector::text(std::u16string&& text, RunFormat&& format) {
    if (text.empty()) return;
    if (!open_) start(std::nullopt);
    model::Run& run = open_->runs.emplace_back();
    run.text = std::move(text);
    run.styleId = std::move(format.styleId);
    run.props = std::move(format.props);
    run.link = std::move(format.link);
}

void ParagraphCollector::keepOpenParagraph() {
    if (!open_) start(std::nullopt);
    keepEmpty_ = true;
}

void ParagraphCollector::end() {
    if (!open_) return;
    const bool hasText = std::any_of(open_->runs.begin(), open_->runs.end(),
                                     [](const model::Run& r) { return !r.text.empty(); });
    if (hasText || keepEmpty_) {
        // A paragraph kept without runs gets one empty run before its runs are normalized.
        if (open_->runs.empty()) open_->runs.emplace_back();
        model::normalizeRuns(*open_);
        done_.push_back(std::move(*open_));
    }
    open_.reset();
    keepEmpty_ = false;
}

std::vector<model::Paragraph> ParagraphCollector::finish() {
    end();
    return std::move(done_);
}

} // namespace pagora::import::text
