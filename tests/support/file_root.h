// A fresh temporary root for tests of files: a write root, a read root, a temp root and a folder that
// stands in for the packaged assets, installed process-wide while the fixture lives, with the size
// cache switched on. Databases a test registers are unregistered again at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/file_cache_manager.h"
#include "core/file_db.h"
#include "core/file_util.h"
#include "platform/android/asset_source.h"
#include "tests/support/temp_folder.h"

namespace test_support {

// Makes repeatable test data: the same seed gives the same bytes, and a shorter result is a prefix
// of a longer one. The unsigned arithmetic wraps by design.
inline std::vector<char> pattern_bytes(std::size_t n, unsigned seed = 1) {
    std::vector<char> v(n);
    unsigned x = seed * 2654435761u + 12345u;
    for (char& c : v) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        c = char(x >> 16);
    }
    return v;
}

inline void write_file(const std::string& path, const std::vector<char>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A derived fixture calls this SetUp() before placing files and this TearDown() after releasing
// whatever still uses them.
class file_root : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<temp_folder>("clib_files");
        ASSERT_TRUE(folder_->ok());
        // The roots end in "/" because file names are appended to them directly.
        root_ = folder_->path() + "/";
        write_ = root_ + "Documents/";
        read_ = root_ + "rom/";
        temp_ = root_ + "tmp/";
        assets_ = root_ + "assets/";
        for (const std::string& d : {write_, read_, temp_, assets_}) std::filesystem::create_directories(d);
        clib::file_util::set_write_path(write_.c_str());
        clib::file_util::set_read_path(read_.c_str());
        clib::file_util::set_temp_path(temp_.c_str());
        platform::set_asset_source(std::make_shared<platform::folder_asset_source>(assets_));
        clib::file_cache_manager::get_instance().set_on(true);
        // Sizes remembered from an earlier test's folder must not answer for this one.
        clib::file_cache_manager::get_instance().clear_all();
    }

    void TearDown() override {
        // Databases leave the process-wide manager while their files still exist; the folder
        // itself goes last.
        for (const std::string& name : registered_)
            clib::file_db_manager::get_instance().remove(name.c_str());
        platform::set_asset_source(nullptr);
        clib::file_cache_manager::get_instance().clear_all();
        clib::file_cache_manager::get_instance().set_on(false);
        folder_.reset();
    }

    // Asks file_util for the path, so that test files land where the write path set in SetUp()
    // leads.
    std::string copy_path(const char* name) const {
        clib::string p;
        clib::file_util::get_write_path(name, p);
        return std::string(p.c_str());
    }
    void put_asset(const std::string& name, const std::vector<char>& bytes) {
        write_file(assets_ + name, bytes);
    }
    void put_copy(const char* name, const std::vector<char>& bytes) { write_file(copy_path(name), bytes); }

    // Saves the files as a database under the name's writable copy, loads and registers it.
    clib::file_read_db* register_db(const char* db_name,
                                    const std::vector<std::pair<std::string, std::vector<char>>>& files) {
        clib::file_write_db writer;
        for (const auto& f : files)
            EXPECT_TRUE(writer.add(f.first.c_str(), f.second.data(), f.second.size()));
        // The file is saved under the full path but loaded below by its plain name, so the normal
        // lookup is exercised as well.
        std::string path = copy_path(db_name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_GT(writer.save(path.c_str()), 0u);
        clib::ref_ptr<clib::file_read_db> db =
            clib::ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db);
        // A failure is recorded and returned as null without ending the test, so callers that use
        // the result check it.
        if (!db->load(db_name) || !clib::file_db_manager::get_instance().add(db.get())) {
            ADD_FAILURE() << "database " << db_name << " did not register";
            return nullptr;
        }
        // Only names that did register are noted for removal in TearDown().
        registered_.push_back(db_name);
        // The local reference ends here. The caller gets a borrowed pointer, not to be used once
        // TearDown() has unregistered the database.
        return db.get();
    }

    std::unique_ptr<temp_folder> folder_;
    std::string root_, write_, read_, temp_, assets_;
    std::vector<std::string> registered_;
};

}  // namespace test_support
