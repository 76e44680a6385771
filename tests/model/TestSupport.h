#pragma once
// Helpers shared by the model tests.

#include <fstream>
#include <sstream>
#include <string>

inline std::string readTestFile(const std::string& relative) {
    std::ifstream in(std::string(PAGORA_TEST_DIR) + "/model/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
