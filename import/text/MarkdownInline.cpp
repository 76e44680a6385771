/*
 * Turns one block's inline Markdown into formatted runs on a ParagraphCollector.
 * appendMarkdownInline builds an InlineScanner, whose constructor indexes delimiter, bracket and
 * backtick positions once. run() then walks the text left to right, gathering plain characters in
 * a buffer and flushing it as a run whenever the formatting is about to change. Emphasis, code
 * spans, links, angle-bracket forms and entities each have a helper that either consumes its
 * construct, giving the resume position through pos_ or its return value, or declines so the
 * character stays text. Link text is re-scanned by a nested scanner writing to the same collector.
 */
#include "import/text/MarkdownInline.h"

#include <map>
#include <string>
#include <vector>

#include "markup/MarkupParser.h"
#include "model/Links.h"
#include "model/Utf.h"

namespace pagora::import::text {

namespace {

// Only these characters can be escaped; a backslash before any other character is kept as a
// literal backslash.
constexpr std::u16string_view kEscapable = u"\\`*_{}[]()#+-.!|~<>\"'";

bool isSpace(char16_t c) {
    // 0x2028 is the hard break joined into block text, so it counts as space for the emphasis
    // checks and ends an address that has no angle brackets.
    return c == u' ' || c == u'\t' || c == u'\n' || c == 0x2028;
}

bool isWordChar(char16_t c) {
    // Every non-ASCII code unit counts as a word character, so an underscore between two of them
    // stays literal.
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           c >= 0x80;
}

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

std::string lowerAscii(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c) : '?');
    return out;
}

// The link a run may carry: only web and mail addresses survive.
std::optional<std::string> checkedLink(std::u16string_view url) {
    std::string link = markup::decodeEntities(model::utf16ToUtf8(url));
    if (!model::isAllowedLink(link)) return std::nullopt;
    return link;
}

// The inline scanner. Emphasis works as toggles: a delimiter opens a span when the same delimiter
// occurs again later in the text and closes the span when one is open, so nested spans combine
// and the scan stays linear (no backtracking over unmatched delimiters).
class InlineScanner {
public:
    InlineScanner(std::u16string_view text, ParagraphCollector& out, RunFormat base, int depth)
        : t_(text), out_(out), base_(std::move(base)), depth_(depth) {
        indexDelimiters();
    }

    void run() {
        std::size_t i = 0;
        while (i < t_.size()) {
            const char16_t c = t_[i];
            // The escaped character goes straight to the buffer, so it cannot open emphasis, a
            // code span or a link.
            if (c == u'\\' && i + 1 < t_.size() &&
                kEscapable.find(t_[i + 1]) != std::u16string_view::npos) {
                buffer_.push_back(t_[i + 1]);
                i += 2;
            } else if (c == u'`') {
                i = codeSpan(i);
            } else if ((c == u'*' || c == u'_' || c == u'~') && delimiter(i)) {
                // delimiter() moved i past the delimiter through pos_.
                i = pos_;
            } else if (c == u'!' && i + 1 < t_.size() && t_[i + 1] == u'[' && link(i + 1, true)) {
                i = pos_;
            } else if (c == u'[' && link(i, false)) {
                i = pos_;
            } else if (c == u'<' && angle(i)) {
                i = pos_;
            } else if (c == u'&') {
                i = entity(i);
            } else {
                buffer_.push_back(c);
                ++i;
            }
        }
        // Emits the text after the last formatting change; a span opened without a closer keeps
        // its formatting to the end of this text.
        flush();
    }

private:
    // Records in one pass the last position of each emphasis delimiter kind, every "]", and the
    // start of every backtick run grouped by length, so the helpers never search ahead. The
    // character after any backslash is never indexed.
    void indexDelimiters() {
        for (std::size_t i = 0; i < t_.size(); ++i) {
            const char16_t c = t_[i];
            if (c == u'\\') {
                ++i;
                continue;
            }
            const bool doubled = i + 1 < t_.size() && t_[i + 1] == c;
            if (c == u'*') (doubled ? lastDoubleStar_ : lastStar_) = i;
            if (c == u'_') (doubled ? lastDoubleUnderscore_ : lastUnderscore_) = i;
            if (c == u'~' && doubled) lastTilde_ = i;
            if (c == u']') closeBrackets_.push_back(i);
            if (c == u'`') {
                std::size_t n = 1;
                while (i + n < t_.size() && t_[i + n] == u'`')
                    ++n;
                // The whole run is consumed, so codeRuns_[n] holds only runs of exactly n
                // backticks, in ascending order.
                codeRuns_[n].push_back(i);
                i += n - 1;
            }
            // A doubled delimiter also counts as a later single one.
            if (doubled && (c == u'*' || c == u'_')) {
                (c == u'*' ? lastStar_ : lastUnderscore_) = i + 1;
                // Example "***": index 0 sets lastDoubleStar_ to 0 and lastStar_ to 1, and this
                // step moves lastDoubleStar_ to 1, so the pair at 1 and 2 counts too.
                if (i + 2 < t_.size() && t_[i + 2] == c)
                    (c == u'*' ? lastDoubleStar_ : lastDoubleUnderscore_) = i + 1;
            }
        }
    }

    // A character reference: the longest span that can be one goes to the shared entity decoder;
    // when it comes back unchanged the "&" is a plain character.
    std::size_t entity(std::size_t i) {
        std::size_t end = i + 1;
        if (end < t_.size() && t_[end] == u'#') ++end;
        if (end < t_.size() && (t_[end] == u'x' || t_[end] == u'X')) ++end;
        while (end < t_.size() && end - i < 40 &&
               (isAsciiLetter(t_[end]) || (t_[end] >= u'0' && t_[end] <= u'9')))
            ++end;
        if (end < t_.size() && t_[end] == u';') ++end;
        const std::string span = model::utf16ToUtf8(t_.substr(i, end - i));
        const std::string decoded = markup::decodeEntities(span);
        // Example: "&amp;x" spans "&amp;", decodes to "&", and scanning resumes at "x"; for "& b"
        // the span is only "&", which comes back unchanged.
        if (decoded == span) {
            buffer_.push_back(u'&');
            return i + 1;
        }
        buffer_ += model::utf8ToUtf16(decoded);
        return end;
    }

    // Star and underscore spans share the bold_ and italic_ counters, so "**a __b__ c**" stays
    // bold after the inner span closes; code replaces any base character style.
    RunFormat current() const {
        RunFormat f = base_;
        if (bold_ > 0) f.props["fontWeight"] = 700;
        if (italic_ > 0) f.props["fontStyle"] = "italic";
        if (strike_) f.props["strikethrough"] = true;
        if (code_) f.styleId = "cs_code";
        return f;
    }

    // Called before each formatting change so buffered text keeps the format it was typed under.
    void flush() {
        if (buffer_.empty()) return;
        out_.text(buffer_, current());
        buffer_.clear();
    }

    // Returns false to leave the character as text. Example "*a*": at 0 the next character is "a"
    // and lastStar_ is 2, past the delimiter, so a span opens; at 2 the character before is "a",
    // not space, so it closes.
    bool delimiter(std::size_t i) {
        const char16_t c = t_[i];
        const bool doubled = i + 1 < t_.size() && t_[i + 1] == c;
        const std::size_t width = doubled ? 2 : 1;
        if (c == u'~' && !doubled) return false;
        const char16_t before = i > 0 ? t_[i - 1] : u' ';
        const char16_t after = i + width < t_.size() ? t_[i + width] : u' ';
        // An underscore inside a word is a plain character.
        if (c == u'_' && isWordChar(before) && isWordChar(after)) return false;
        bool* open = nullptr;
        std::size_t last = 0;
        if (c == u'~')
            open = &strike_, last = lastTilde_;
        else if (c == u'*')
            open = doubled ? &boldStar_ : &italicStar_,
            last = doubled ? lastDoubleStar_ : lastStar_;
        else
            open = doubled ? &boldUnderscore_ : &italicUnderscore_,
            last = doubled ? lastDoubleUnderscore_ : lastUnderscore_;
        if (*open) {
            if (isSpace(before)) return false;
            flush();
            *open = false;
            adjust(c, doubled, -1);
        } else {
            // Opening needs a non-space after it and the last delimiter of this kind lying beyond
            // this one; that later delimiter need not be the one that closes this span.
            if (isSpace(after) || last == npos || last <= i + width - 1) return false;
            flush();
            *open = true;
            adjust(c, doubled, +1);
        }
        pos_ = i + width;
        return true;
    }

    // Tilde spans are tracked by strike_ alone.
    void adjust(char16_t c, bool doubled, int delta) {
        if (c == u'~') return;
        (doubled ? bold_ : italic_) += delta;
    }

    std::size_t codeSpan(std::size_t i) {
        std::size_t n = 1;
        while (i + n < t_.size() && t_[i + n] == u'`')
            ++n;
        // The next run of exactly as many backticks closes the span.
        std::vector<std::size_t>& runs = codeRuns_[n];
        std::size_t& cursor = codeCursor_[n];
        // Each length's cursor only moves forward, as the scan does, keeping the search linear; it
        // also skips the opening run itself.
        while (cursor < runs.size() && runs[cursor] <= i)
            ++cursor;
        if (cursor >= runs.size()) {
            buffer_.append(n, u'`');
            return i + n;
        }
        const std::size_t close = runs[cursor];
        std::u16string content(t_.substr(i + n, close - i - n));
        for (char16_t& ch : content)
            if (ch == 0x2028) ch = u' ';
        const bool blank = content.find_first_not_of(u' ') == std::u16string::npos;
        // Example: "`` `a` ``" gives content " `a` ", trimmed to "`a`"; content of spaces only is
        // kept whole.
        if (!blank && content.size() >= 2 && content.front() == u' ' && content.back() == u' ')
            content = content.substr(1, content.size() - 2);
        flush();
        const bool wasCode = code_;
        code_ = true;
        // Code content bypasses escapes, emphasis and entities; empty content emits no run because
        // flush skips an empty buffer.
        buffer_ = content;
        flush();
        code_ = wasCode;
        return close + n;
    }

    // [text](url) or, as an image, ![alt](url): the image gives its alt text.
    bool link(std::size_t open, bool image) {
        // Depth starts at 0, so only the top scanner and one level of link text read links; deeper
        // "[" stays text.
        if (depth_ > 1) return false;
        while (bracketCursor_ < closeBrackets_.size() && closeBrackets_[bracketCursor_] <= open)
            ++bracketCursor_;
        if (bracketCursor_ >= closeBrackets_.size()) return false;
        // The first "]" after the "[" ends the link text, so brackets cannot nest inside it.
        const std::size_t close = closeBrackets_[bracketCursor_];
        if (close + 1 >= t_.size() || t_[close + 1] != u'(') return false;
        std::size_t j = close + 2;
        while (j < t_.size() && t_[j] == u' ')
            ++j;
        std::u16string_view url;
        if (j < t_.size() && t_[j] == u'<') {
            const std::size_t end = t_.find(u'>', j + 1);
            if (end == std::u16string_view::npos) return false;
            url = t_.substr(j + 1, end - j - 1);
            j = end + 1;
        } else {
            const std::size_t start = j;
            while (j < t_.size() && !isSpace(t_[j]) && t_[j] != u')')
                ++j;
            url = t_.substr(start, j - start);
        }
        // An optional title runs to the closing parenthesis.
        const std::size_t end = t_.find(u')', j);
        // Anything between the address and ")" is dropped.
        if (end == std::u16string_view::npos) return false;
        flush();
        const std::u16string_view inner = t_.substr(open + 1, close - open - 1);
        RunFormat format = current();
        // An image gets no link of its own, and a rejected address leaves the text unlinked.
        if (!image) format.link = checkedLink(url);
        // The inner text gets its own indexes and spans, with the outer format as base; it writes
        // after the flush above, so run order holds.
        InlineScanner nested(inner, out_, format, depth_ + 1);
        nested.run();
        pos_ = end + 1;
        return true;
    }

    // Autolinks, line-break tags and other inline tags (which are dropped).
    bool angle(std::size_t open) {
        const std::size_t close = t_.find(u'>', open + 1);
        // ">" must come within 2048 units, otherwise "<" is text.
        if (close == std::u16string_view::npos || close - open > 2048) return false;
        const std::u16string_view inner = t_.substr(open + 1, close - open - 1);
        if (inner.empty() || inner.find(u'<') != std::u16string_view::npos) return false;
        const std::string lower = lowerAscii(inner.substr(0, 8));
        const bool hasSpace = std::any_of(inner.begin(), inner.end(), isSpace);
        if (!hasSpace && (lower.starts_with("http://") || lower.starts_with("https://") ||
                          lower.starts_with("mailto:") || lower.starts_with("ftp://"))) {
            flush();
            RunFormat format = current();
            format.link = checkedLink(inner);
            // The address is shown as written; only the link target is entity-decoded.
            out_.text(inner, format);
            pos_ = close + 1;
            return true;
        }
        const std::size_t at = inner.find(u'@');
        // Example: "<a@b>" has "@" neither first nor last and no ":", so it links as mailto.
        if (!hasSpace && at != std::u16string_view::npos && at > 0 && at + 1 < inner.size() &&
            inner.find(u':') == std::u16string_view::npos) {
            flush();
            RunFormat format = current();
            format.link = checkedLink(u"mailto:" + std::u16string(inner));
            out_.text(inner, format);
            pos_ = close + 1;
            return true;
        }
        // Anything else starting with a letter, optionally after "/", is a tag: "<br>" or "<br/>"
        // becomes a hard break, while "</br>" and every other tag, such as "<b>", is dropped.
        const std::size_t nameStart = inner[0] == u'/' ? 1 : 0;
        if (nameStart >= inner.size() || !isAsciiLetter(inner[nameStart])) return false;
        std::size_t k = nameStart;
        while (k < inner.size() &&
               (isAsciiLetter(inner[k]) || (inner[k] >= u'0' && inner[k] <= u'9')))
            ++k;
        if (lowerAscii(inner.substr(nameStart, k - nameStart)) == "br" && nameStart == 0)
            buffer_.push_back(0x2028);
        pos_ = close + 1;
        return true;
    }

    static constexpr std::size_t npos = std::u16string_view::npos;
    // A view, so the scanned text must outlive the scanner.
    std::u16string_view t_;
    ParagraphCollector& out_;
    RunFormat base_;
    int depth_;
    std::u16string buffer_;
    std::size_t pos_ = 0;
    int bold_ = 0, italic_ = 0;
    // One open flag per delimiter kind, so each kind closes only its own span.
    bool boldStar_ = false, italicStar_ = false, boldUnderscore_ = false, italicUnderscore_ = false,
         strike_ = false, code_ = false;
    std::size_t lastStar_ = npos, lastDoubleStar_ = npos, lastUnderscore_ = npos,
                lastDoubleUnderscore_ = npos, lastTilde_ = npos;
    std::vector<std::size_t> closeBrackets_;
    std::size_t bracketCursor_ = 0;
    std::map<std::size_t, std::vector<std::size_t>> codeRuns_;
    std::map<std::size_t, std::size_t> codeCursor_;
};

} // namespace

void appendMarkdownInline(std::u16string_view text, ParagraphCollector& out,
                          const RunFormat& base) {
    InlineScanner(text, out, base, 0).run();
}

} // namespace pagora::import::text
