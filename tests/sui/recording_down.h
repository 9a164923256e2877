// A stand-in UI library downloader for the UI tests: records every file it is asked for, in order, and
// reports each as started.
#pragma once

#include <string>
#include <vector>

#include "sui/sdown.h"

namespace test_widgets {

struct recording_down : sui::sdown {
    std::vector<std::string> files;
    int start_down(const char* path) override {
        files.push_back(path);
        return 1;
    }
};

}  // namespace test_widgets
