#pragma once
// The result of laying out a publication: each text frame's columns and assembled lines, each
// story's chain and overflow, and (later) each table's geometry. A plain immutable record read by
// rendering, export, hit testing and the editor.

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Story.h"
#include "text/Assemble.h"

namespace pagora::text {

// One column rectangle of a frame, in frame-local points.
struct ColumnRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ColumnRect&) const = default;
};

// The lines of a frame. Assembled lines are immutable and shared: between the engine's line cache,
// successive layout passes and the frames that show them, so a pass copies pointers, not glyphs.
// Reading looks like a vector of lines; a line is changed by replacing it.
class LineList {
public:
    using LinePtr = std::shared_ptr<const LineLayout>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LineLayout;
        using difference_type = std::ptrdiff_t;
        using pointer = const LineLayout*;
        using reference = const LineLayout&;

        const_iterator() = default;
        explicit const_iterator(std::vector<LinePtr>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++at_;
            return old;
        }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) {
            auto old = *this;
            --at_;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<LinePtr>::const_iterator at_;
    };

    LineList() = default;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const LineLayout& operator[](std::size_t i) const { return *lines_[i]; }
    const LineLayout& at(std::size_t i) const { return *lines_.at(i); }
    const LineLayout& front() const { return *lines_.front(); }
    const LineLayout& back() const { return *lines_.back(); }
    const_iterator begin() const { return const_iterator(lines_.begin()); }
    const_iterator end() const { return const_iterator(lines_.end()); }

    // The shared line records, for callers that keep lines beyond the layout.
    const std::vector<LinePtr>& shared() const { return lines_; }
    void reserve(std::size_t n) { lines_.reserve(n); }
    void push_back(LinePtr line) { lines_.push_back(std::move(line)); }
    void push_back(LineLayout line) {
        lines_.push_back(std::make_shared<const LineLayout>(std::move(line)));
    }
    void replace(std::size_t i, LinePtr line) { lines_[i] = std::move(line); }
    void clear() { lines_.clear(); }

    // Equal when the lines are equal, whether shared or not.
    bool operator==(const LineList& other) const {
        if (lines_.size() != other.lines_.size()) return false;
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i] != other.lines_[i] && !(*lines_[i] == *other.lines_[i])) return false;
        return true;
    }

private:
    std::vector<LinePtr> lines_;
};

// The layout of one frame (or of a master frame on one page). Coordinates are frame-local: the
// origin is the frame's top-left corner before its rotation, x right, y down.
struct FrameLayout {
    std::string frameId;
    std::string storyId;
    std::optional<std::string> pageId; // set for page frames and master frames laid out per page
    std::vector<ColumnRect> columns;
    LineList lines; // in flow order
    // The first line's start and the last line's end; a frame without lines has both at the end
    // of the frame before it ({0, 0} for the first).
    model::TextPosition start;
    model::TextPosition end;
    bool overflow = false;    // only on the last frame of a chain whose story did not fit
    double contentHeight = 0; // largest line bottom below its column top
    double fontScale = 1;     // the autofit scale of the chain
};

// The chain a story was laid out through.
struct StoryLayout {
    std::string storyId;
    std::vector<std::string> frameIds; // frame keys in chain order
    bool overflow = false;
};

// One cell of a laid-out table (merged cells have none). x and y are the cell's top-left in the
// table's coordinates; width and height its spanned size; `text` its story laid out relative to
// the cell's top-left, keyed `cellFrameKey(tableId, row, col)`.
struct CellLayout {
    int row = 0;
    int col = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    FrameLayout text;
};

// The geometry of a table after its rows grew to fit their cells' text.
struct TableLayout {
    std::string tableId;
    std::vector<double> rowHeights; // final heights
    std::vector<double> colWidths;
    std::vector<CellLayout> cells; // row-major, merged cells left out
};

// The maps compare transparently, so callers holding a string_view look up without a copy.
struct LayoutResult {
    std::map<std::string, FrameLayout, std::less<>> frames; // by frame key
    std::map<std::string, StoryLayout, std::less<>> stories;
    std::map<std::string, TableLayout, std::less<>> tables;
};

// The key of a master frame laid out for one page: page id + "/" + frame id.
std::string frameLayoutKey(std::string_view frameId, std::string_view pageId);

// The key of a table cell's text: table id + "#" + row + "." + col.
std::string cellFrameKey(std::string_view tableId, int row, int col);

// A cell key split into its table id, row and column.
struct CellKey {
    std::string_view tableId;
    int row = 0;
    int col = 0;
};

// Splits a key of the form id#row.col (decimal, no sign or leading zeros, as `cellFrameKey`
// writes it); none for anything else.
std::optional<CellKey> parseCellKey(std::string_view key);

// The laid-out table cell under a cell key, or null.
const CellLayout* getCellLayout(const LayoutResult& layout, std::string_view key);

// The frame layout under `key`: a frame, a master frame on a page, or a table cell's text. Null
// when nothing is laid out under the key.
const FrameLayout* getFrameLayout(const LayoutResult& layout, std::string_view key);

} // namespace pagora::text
