#pragma once
// Page content operators collected as lines and joined once (PDF Reference 1.7, section 4).
// Operands are written with num: 4 decimals unless said otherwise.

#include <string>
#include <string_view>
#include <vector>

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Path.h"

namespace pagora::output {

class ContentStream {
public:
    // Appends `line` as given.
    void op(std::string line) { lines_.push_back(std::move(line)); }
    void save() { op("q"); }
    void restore() { op("Q"); }
    // "a b c d e f cm" with a…d at 6 decimals and e, f at 4; nothing for the identity.
    void cm(const model::Matrix& m);
    // One line per command; a quadratic segment becomes the equivalent cubic.
    void path(const model::Path& commands);
    void rect(double x, double y, double w, double h);
    // "c m y k k" or "r g b rg"; a swatch reference (never resolved here) paints black.
    void fillColor(const model::Color& color);
    // "c m y k K" or "r g b RG".
    void strokeColor(const model::Color& color);

    bool empty() const { return lines_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }
    // All lines joined with line feeds, ending with a line feed (empty for no lines).
    std::string toString() const;

private:
    std::vector<std::string> lines_;
};

} // namespace pagora::output
