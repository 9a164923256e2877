// A fresh folder under /tmp for one test, removed with everything in it when the object goes. path() has
// no trailing "/"; file(name) joins a name to it. A folder that could not be made has an empty path and
// ok() false.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class temp_folder {
public:
    explicit temp_folder(const std::string& prefix = "clib_test") {
        std::string name = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(name.data())) path_ = name;
    }
    ~temp_folder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace test_support
