// Measures the quality of paragraph composition on a long real text, beside TeX on the same text,
// font and measure. Two commands, run by bench/composition_quality.sh:
//
//   composition_quality pagora TEXT FONT.otf MEASURE OUT.tex [WORDS]
//     Takes the prose paragraphs of TEXT (plain or gzip-compressed; the public-domain text of
//     Debian's dict-devil package serves) up to WORDS words (50,000), sets them with the optimal
//     composer as a book paragraph style does (Latin Modern Roman 10/12 from FONT.otf, justified,
//     first-line indent 15 pt, hyphenated in US English) on a MEASURE pt column, prints the
//     figures and writes the same paragraphs as LaTeX to OUT.tex with paragraph tracing on.
//   composition_quality tex LOG [LABEL]
//     Reads the paragraph traces of pdflatex's log and prints the same figures for TeX's lines,
//     with the underfull and overfull lines TeX reports. The script runs it twice: on TeX's
//     defaults, and with \emergencystretch=1em, the setting TeX users take for narrow columns
//     (where the defaults set lines overfull into the margin).
//
// The figures: lines; lines ending in a hyphen (hyphen breaks and breaks after a hyphen in the
// text alike, as a reader sees them); runs of two or more such lines in a row; the mean and the
// worst absolute adjustment ratio of justified lines (each paragraph's last line excluded, and
// overfull lines); the lines looser than badness 1000 (ratio 2.15), which TeX reports as
// underfull; and overfull lines, which TeX sets where no setting stays within its tolerance.
//
// Frame layout composes each line of a single-column paragraph with the same ParagraphComposer
// used here, so these are the lines `pagora export` sets.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/Utf.h"
#include "text/Compose.h"
#include "text/HbFontRegistry.h"
#include "text/PreparedParagraph.h"

namespace {

using namespace pagora;

// One paragraph's lines: whether each ends in a hyphen and its adjustment ratio (the last line's
// ratio is not counted).
struct ParagraphLines {
    std::vector<bool> hyphen;
    std::vector<double> ratio;
};

struct Figures {
    long lines = 0;
    long hyphenated = 0;
    long runs = 0; // runs of two or more hyphen-ended lines in a row
    long justified = 0;
    double ratioSum = 0;
    double worst = 0;
    long loose = 0;    // badness over 1000
    long overfull = 0; // wider than the measure (TeX, when no setting is within its tolerance)

    void add(const ParagraphLines& p) {
        int run = 0;
        for (std::size_t i = 0; i < p.hyphen.size(); ++i) {
            ++lines;
            if (p.hyphen[i]) {
                ++hyphenated;
                if (++run == 2) ++runs;
            } else {
                run = 0;
            }
            if (i + 1 < p.hyphen.size()) {
                const double r = std::abs(p.ratio[i]);
                ++justified;
                ratioSum += std::isfinite(r) ? r : 0;
                if (std::isfinite(r)) worst = std::max(worst, r);
                if (!std::isfinite(r))
                    ++overfull;
                else if (r > std::cbrt(10.0))
                    ++loose;
            }
        }
    }

    void print(const std::string& who) const {
        const long measured = justified - overfull;
        std::printf("%-8s %7ld %7ld %6.2f%% %6ld %8.3f %8.3f %8ld %8ld\n", who.c_str(), lines,
                    hyphenated, lines ? 100.0 * static_cast<double>(hyphenated) / lines : 0.0, runs,
                    measured ? ratioSum / static_cast<double>(measured) : 0.0, worst, loose,
                    overfull);
    }
};

void printHeader() {
    std::printf("%-8s %7s %7s %7s %6s %8s %8s %8s %8s\n", "", "lines", "hyph", "", "runs",
                "mean|r|", "worst|r|", "b>1000", "overfull");
}

std::string readText(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb"); // reads plain files as they are
    if (!file) throw std::runtime_error("cannot read " + path);
    std::string text;
    char buffer[65536];
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return text;
}

// The prose paragraphs of the text: blocks between blank lines whose lines all start at the left
// margin (indented blocks are verse and quotations), from the first dictionary entry on, joined
// into one line with single spaces. Double hyphens become spaced em dashes (breaks at the spaces
// around them in both programs); markup underscores and characters outside printable ASCII are
// dropped.
std::vector<std::string> proseParagraphs(const std::string& text, int maxWords) {
    std::vector<std::string> paragraphs;
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> block;
    bool started = false;
    int words = 0;
    const std::regex entry(R"(^[A-Z][A-Z' -]*, [a-z]+\.)");
    auto flush = [&] {
        if (block.empty()) return;
        const bool prose = std::none_of(block.begin(), block.end(), [](const std::string& l) {
            return l.empty() || l[0] == ' ' || l[0] == '\t';
        });
        if (!started && prose && std::regex_search(block.front(), entry)) started = true;
        if (started && prose && words < maxWords) {
            std::string joined;
            for (const std::string& l : block)
                joined += l + ' ';
            std::string clean;
            for (std::size_t i = 0; i < joined.size(); ++i) {
                const char c = joined[i];
                if (c == '-' && i + 1 < joined.size() && joined[i + 1] == '-') {
                    while (!clean.empty() && clean.back() == ' ')
                        clean.pop_back();
                    clean += " \xE2\x80\x94 "; // an em dash set open, as the text spaces it
                    while (i + 1 < joined.size() && (joined[i + 1] == '-' || joined[i + 1] == ' '))
                        ++i;
                    continue;
                }
                if (c == '_' || static_cast<unsigned char>(c) >= 0x7F || c < ' ') continue;
                if (c == ' ' && (clean.empty() || clean.back() == ' ')) continue;
                clean += c;
            }
            while (!clean.empty() && clean.back() == ' ')
                clean.pop_back();
            std::istringstream count(clean);
            int n = 0;
            for (std::string w; count >> w;)
                ++n;
            if (n > 0) {
                paragraphs.push_back(clean);
                words += n;
            }
        }
        block.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            flush();
        else
            block.push_back(line);
    }
    flush();
    return paragraphs;
}

std::string latexEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
        case '%':
        case '$':
        case '#':
            out += '\\';
            out += c;
            break;
        case '{':
        case '}':
        case '~':
        case '^':
        case '\\':
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The same paragraphs for pdflatex: the same font, size, leading, indent and measure, uniform
// interword spaces (\frenchspacing, as Pagora sets them), and paragraph traces in the log.
std::string latexSource(const std::vector<std::string>& paragraphs, double measure) {
    std::ostringstream tex;
    tex << "\\documentclass[letterpaper,10pt]{article}\n"
           "\\usepackage[T1]{fontenc}\n"
           "\\usepackage{lmodern}\n"
           "\\pagestyle{empty}\n"
           "\\setlength{\\parindent}{15pt}\n"
           "\\setlength{\\parskip}{0pt}\n"
           "\\setlength{\\textwidth}{"
        << measure
        << "pt}\n"
           "\\setlength{\\textheight}{540pt}\n"
           "\\frenchspacing\n"
           "\\hbadness=1000\n"
           "\\begin{document}\n"
           "\\tracingparagraphs=1 \\tracingonline=0\n";
    for (const std::string& p : paragraphs)
        tex << latexEscaped(p) << "\n\n";
    tex << "\\end{document}\n";
    return tex.str();
}

bool endsInHyphen(const std::u16string& text, int end) {
    int i = end;
    while (i > 0 && (text[static_cast<std::size_t>(i - 1)] == u' '))
        --i;
    return i > 0 && (text[static_cast<std::size_t>(i - 1)] == u'-' ||
                     text[static_cast<std::size_t>(i - 1)] == u'\u2010');
}

int pagoraFigures(const std::string& textPath, const std::string& fontPath, double measure,
                  const std::string& texPath, int maxWords) {
    const std::vector<std::string> paragraphs = proseParagraphs(readText(textPath), maxWords);
    std::ifstream fontIn(fontPath, std::ios::binary);
    const std::vector<std::uint8_t> font{std::istreambuf_iterator<char>(fontIn),
                                         std::istreambuf_iterator<char>()};
    text::HbFontRegistry registry;
    text::loadShippedFaces(registry);
    const std::string family = registry.registerFont(font, text::FaceSource::Document).at(0).family;

    Figures figures;
    Figures formerFigures;
    for (const std::string& source : paragraphs) {
        model::Paragraph paragraph;
        model::Run run;
        // Apostrophes as the typographic ones TeX sets for '.
        std::string typed;
        for (const char c : source)
            typed += c == '\'' ? std::string("\xE2\x80\x99") : std::string(1, c);
        run.text = model::utf8ToUtf16(typed);
        paragraph.runs.push_back(run);
        text::ParagraphInput input;
        input.paragraph = &paragraph;
        input.baseChar.fontFamily = family;
        input.baseChar.fontSize = 10;
        input.baseChar.lang = "en-US";
        input.runChars.push_back(input.baseChar);
        input.props.align = model::ParagraphAlign::Justify;
        input.props.composer = model::Composer::Optimal;
        input.props.hyphenate = true;
        input.props.firstLineIndent = 15;
        input.props.indentStart = 0;
        input.props.indentEnd = 0;
        input.key = text::paragraphKey(input);
        const text::PreparedParagraph p = text::prepareParagraph(registry, input);
        text::ParagraphComposer composer(registry, p);
        const auto hyphen = [&](int pos) { return composer.hyphenWidthAt(pos); };
        // The former settings, for comparison: hyphen breaks from the first pass at 1.5, 3000
        // for two hyphenated lines in a row, 100 for distant fitness classes, nothing for a
        // hyphen before the last line, breaks after a hyphen in the text free. Their plan covers
        // the whole paragraph (a single column with a first-line indent has no other line widths);
        // without one, lines break greedily.
        text::OptimalOptions former;
        former.justify = true;
        former.hyphenWidth = hyphen;
        former.passes = {{1.5, true}, {4, true}};
        former.doubleHyphenDemerits = 3000;
        former.fitnessDemerits = 100;
        former.finalHyphenDemerits = 0;
        former.explicitHyphens = false;
        const auto formerPlan = text::optimalBreaks(
            p, 0, [&](int n) { return text::availableWidth(p, n, measure); }, former);
        ParagraphLines lines;
        ParagraphLines formerLines;
        for (const bool useFormer : {false, true}) {
            ParagraphLines& out = useFormer ? formerLines : lines;
            int start = 0;
            for (int n = 0; start < p.len || n == 0; ++n) {
                const double width = text::availableWidth(p, n, measure);
                text::ComposedLine line;
                if (!useFormer)
                    line = composer.nextLine(start, n, measure, width, text::SlotLayout::Single);
                else if (formerPlan && static_cast<std::size_t>(n) < formerPlan->size())
                    line = (*formerPlan)[static_cast<std::size_t>(n)];
                else
                    line = text::greedyBreak(
                        p, start, width, [&](int a, int b) { return text::plainWidth(p, a, b); },
                        hyphen);
                out.hyphen.push_back(line.hyphenated || endsInHyphen(run.text, line.end));
                out.ratio.push_back(text::adjustmentRatio(p, start, line.end, line.hyphenated,
                                                          width, true, hyphen));
                if (line.end <= start) break;
                start = line.end;
            }
        }
        figures.add(lines);
        formerFigures.add(formerLines);
    }
    std::ofstream(texPath) << latexSource(paragraphs, measure);
    printHeader();
    formerFigures.print("former");
    figures.print("Pagora");
    return 0;
}

// TeX's chosen lines from \tracingparagraphs output. Each feasible break prints "@<break> via @@m
// b=B p=P d=D" per active node it can follow, then "@@n: line L.F[-] t=T -> @@m" per new active
// node (F the fitness class, 0 very loose to 3 tight; "-" a hyphenated break). A paragraph's
// lines are the chain from its cheapest node at the \par break back to the start; a new pass
// ("@secondpass", "@emergencypass") replaces the trace of the pass before.
int texFigures(const std::string& logPath, const std::string& label) {
    std::ifstream in(logPath);
    if (!in) throw std::runtime_error("cannot read " + logPath);
    struct Node {
        int previous = -1;
        int fitness = 2;
        bool hyphenated = false;
        int badness = 0;
        bool final = false;
        long total = 0;
    };
    std::map<int, Node> nodes;
    std::map<int, int> viaBadness; // badness by predecessor, for the break being traced
    bool finalBreak = false;
    Figures figures;
    auto finish = [&] {
        int best = -1;
        for (const auto& [id, node] : nodes)
            if (node.final && (best < 0 || node.total < nodes[best].total)) best = id;
        if (best >= 0) {
            std::vector<const Node*> chain;
            for (int n = best; n > 0 && nodes.count(n); n = nodes[n].previous)
                chain.push_back(&nodes[n]);
            std::reverse(chain.begin(), chain.end());
            ParagraphLines lines;
            for (const Node* node : chain) {
                lines.hyphen.push_back(node->hyphenated);
                const double magnitude = node->badness >= 10000
                                             ? std::numeric_limits<double>::infinity()
                                             : std::cbrt(node->badness / 100.0);
                lines.ratio.push_back(node->fitness == 3 ? -magnitude : magnitude);
            }
            figures.add(lines);
        }
        nodes.clear();
        viaBadness.clear();
    };
    const std::regex via(R"(^@(\S*) via @@(\d+) b=(\d+|\*) p=(-?\d+) d=)");
    const std::regex node(R"(^@@(\d+): line (\d+)\.(\d)(-?) t=(\d+) -> @@(\d+))");
    std::string line;
    std::smatch m;
    bool inBreak = false;
    long underfullReported = 0;
    long overfullReported = 0;
    while (std::getline(in, line)) {
        if (line.rfind("Underfull \\hbox", 0) == 0) ++underfullReported;
        if (line.rfind("Overfull \\hbox", 0) == 0) ++overfullReported;
        if (line.rfind("@firstpass", 0) == 0) {
            finish();
            continue;
        }
        if (line.rfind("@secondpass", 0) == 0 || line.rfind("@emergencypass", 0) == 0) {
            nodes.clear();
            viaBadness.clear();
            continue;
        }
        if (std::regex_search(line, m, via)) {
            if (!inBreak) viaBadness.clear();
            inBreak = true;
            finalBreak = m[1] == "\\par";
            viaBadness[std::stoi(m[2])] = m[3] == "*" ? 10000 : std::stoi(m[3]);
            continue;
        }
        if (std::regex_search(line, m, node)) {
            inBreak = false;
            Node n;
            n.previous = std::stoi(m[6]);
            n.fitness = std::stoi(m[3]);
            // TeX treats the paragraph's end as a hyphenated break; no hyphen is shown there.
            n.hyphenated = m[4] == "-" && !finalBreak;
            n.total = std::stol(m[5]);
            n.final = finalBreak;
            const auto b = viaBadness.find(n.previous);
            n.badness = b == viaBadness.end() ? 0 : b->second;
            nodes[std::stoi(m[1])] = n;
            continue;
        }
        inBreak = false;
    }
    finish();
    // The loose and overfull lines as TeX reports them: in an emergency pass the traced badness
    // counts the emergency stretch, which the set line does not have.
    figures.loose = underfullReported;
    figures.overfull = overfullReported;
    figures.print(label);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "pagora" && argc >= 6)
            return pagoraFigures(argv[2], argv[3], std::stod(argv[4]), argv[5],
                                 argc > 6 ? std::stoi(argv[6]) : 50000);
        if (command == "tex" && (argc == 3 || argc == 4))
            return texFigures(argv[2], argc == 4 ? argv[3] : "TeX");
        std::cerr << "usage: composition_quality pagora TEXT FONT.otf MEASURE OUT.tex [WORDS]\n"
                     "       composition_quality tex LOG [LABEL]\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "composition_quality: " << e.what() << "\n";
        return 1;
    }
}
