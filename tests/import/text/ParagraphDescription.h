#pragma once
// A compact text form of converted paragraphs, so that a table row can state what a converter
// must produce: "style {props}: run|run" per paragraph, each run its text followed by its
// character style in brackets, its direct properties and its link in angle brackets.

#include <string>
#include <vector>

#include "model/Json.h"
#include "model/Story.h"
#include "model/Utf.h"

inline std::string describeRun(const pagora::model::Run& run) {
    std::string out = pagora::model::utf16ToUtf8(run.text);
    if (run.styleId) out += "[" + *run.styleId + "]";
    if (!run.props.empty()) out += pagora::model::writeJson(run.props);
    if (run.link) out += "<" + *run.link + ">";
    return out;
}

inline std::string describe(const pagora::model::Paragraph& paragraph) {
    std::string out = paragraph.styleId.value_or("-");
    if (!paragraph.props.empty()) {
        out += ' ';
        out += pagora::model::writeJson(paragraph.props);
    }
    out += ':';
    for (std::size_t k = 0; k < paragraph.runs.size(); ++k) {
        out += k ? '|' : ' ';
        out += describeRun(paragraph.runs[k]);
    }
    return out;
}

inline std::string describe(const std::vector<pagora::model::Paragraph>& paragraphs) {
    std::string out;
    for (const auto& p : paragraphs) {
        if (!out.empty()) out += '\n';
        out += describe(p);
    }
    return out;
}
