#pragma once
// Helpers shared by the model tests.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "model/NewPublication.h"
#include "model/Patch.h"
#include "model/PublicationJson.h"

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

// Runs the change and checks that both change lists replay it exactly.
inline pagora::model::PublicationPtr
change(const pagora::model::PublicationPtr& publication,
       const std::function<void(pagora::model::Publication&)>& edit) {
    using namespace pagora::model;
    const auto result = updateWithPatches(publication, edit);
    EXPECT_EQ(writePublicationJson(*applyPatches(result.publication, result.inverse)),
              writePublicationJson(*publication));
    EXPECT_EQ(writePublicationJson(*applyPatches(publication, result.forward)),
              writePublicationJson(*result.publication));
    return result.publication;
}
