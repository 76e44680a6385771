#include "output/PageRanges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

namespace pagora::output {

namespace {

constexpr std::string_view kEnDash = "\xE2\x80\x93";
// Longer numbers than this are kept at this value: far beyond any page count, and it keeps the
// arithmetic clear of overflow.
constexpr std::int64_t kNumberCap = 1'000'000'000;
// Items quoted in messages are shortened to this many bytes.
constexpr std::size_t kQuoteLimit = 40;

bool isSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }

    void skipSeparators() {
        while (!atEnd() && isSeparator(text_[pos_]))
            ++pos_;
    }
    void skipBlanks() {
        while (!atEnd() && isBlank(text_[pos_]))
            ++pos_;
    }
    std::optional<std::int64_t> number() {
        if (atEnd() || text_[pos_] < '0' || text_[pos_] > '9') return std::nullopt;
        std::int64_t value = 0;
        while (!atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = std::min(kNumberCap, value * 10 + (text_[pos_] - '0'));
            ++pos_;
        }
        return value;
    }
    bool dash() {
        if (!atEnd() && text_[pos_] == '-') {
            ++pos_;
            return true;
        }
        if (text_.substr(pos_).starts_with(kEnDash)) {
            pos_ += kEnDash.size();
            return true;
        }
        return false;
    }
    // Moves to the end of the current item (the next separator).
    void skipItem() {
        while (!atEnd() && !isSeparator(text_[pos_]))
            ++pos_;
    }
    bool atItemEnd() const { return atEnd() || isSeparator(text_[pos_]); }
    std::string_view slice(std::size_t from, std::size_t to) const {
        return text_.substr(from, to - from);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string quoted(std::string_view item) {
    std::string text(item.substr(0, kQuoteLimit));
    if (item.size() > kQuoteLimit) text += "…";
    return "“" + text + "”";
}

PageRangeResult failure(std::string message) {
    PageRangeResult result;
    result.error = std::move(message);
    return result;
}

} // namespace

PageRangeResult parsePageRanges(std::string_view text, int pageCount) {
    // 1. Read items between separators: a number, optionally followed by a dash (blanks allowed
    //    around it) and a second number.
    // 2. Clip each item to 1…pageCount; a range that keeps no page is an error, a single number
    //    outside is ignored.
    // 3. The chosen pages, ascending; none at all is an error.
    const std::string all = pageCount > 0 ? "1–" + std::to_string(pageCount) : "none";
    std::set<int> chosen;
    Reader reader(text);
    reader.skipSeparators();
    while (!reader.atEnd()) {
        const std::size_t start = reader.pos();
        std::optional<std::int64_t> first = reader.number();
        std::optional<std::int64_t> last = first;
        bool isRange = false;
        if (first) {
            const std::size_t afterFirst = reader.pos();
            reader.skipBlanks();
            if (reader.dash()) {
                isRange = true;
                reader.skipBlanks();
                last = reader.number();
            } else {
                // Not a range: the item ends at the number.
                reader.seek(afterFirst);
            }
        }
        if (!first || !last || !reader.atItemEnd()) {
            reader.skipItem();
            return failure(quoted(reader.slice(start, reader.pos())) +
                           " is not a page number or a range such as 1-3.");
        }
        const std::int64_t low = std::max<std::int64_t>(std::min(*first, *last), 1);
        const std::int64_t high = std::min<std::int64_t>(std::max(*first, *last), pageCount);
        if (low > high && isRange) {
            return failure("The range " + quoted(reader.slice(start, reader.pos())) +
                           " holds no page of this publication (pages " + all + ").");
        }
        for (std::int64_t page = low; page <= high; ++page)
            chosen.insert(static_cast<int>(page - 1));
        reader.skipSeparators();
    }
    if (chosen.empty()) {
        if (text.find_first_not_of(" \t\r\n,;") == std::string_view::npos)
            return failure("Enter the pages to export, for example 1-3, 5.");
        return failure("No page of the range exists in this publication (pages " + all + ").");
    }
    PageRangeResult result;
    result.pages.assign(chosen.begin(), chosen.end());
    return result;
}

} // namespace pagora::output
