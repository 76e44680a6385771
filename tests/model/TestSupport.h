#pragma once
// Helpers shared by the model tests.

#include <fstream>
#include <sstream>
#include <string>

#include "model/NewPublication.h"

inline std::string readTestFile(const std::string& relative) {
    std::ifstream in(std::string(PAGORA_TEST_DIR) + "/model/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Options for a new publication: page count, facing pages and paper.
inline pagora::model::NewPublicationOptions options(int pages = 1, bool facing = false,
                                                    const char* paper = "us-letter") {
    pagora::model::NewPublicationOptions result;
    result.pageCount = pages;
    result.facingPages = facing;
    result.paperId = paper;
    return result;
}
