// test-labels: unit
// The library's load hook: what it sets up for the whole process before any other native runs.
#include <gtest/gtest.h>
#include <jni.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "platform/jni/jni_util.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void*);

namespace {

// After loading, a file-size limit makes a write fail (0 bytes written) instead of killing the process.
TEST(jni_load, a_file_size_limit_fails_the_write_instead_of_the_process) {
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(JNI_OnLoad(nullptr, nullptr), JNI_VERSION_1_4);
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    std::string folder = std::filesystem::temp_directory_path() / ("clib_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit low = old;
    low.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &low);
    std::vector<char> data(20000, 'x');
    std::uint32_t n = clib::file_util::write_data((folder + "/f").c_str(), data.data(),
                                                  std::uint32_t(data.size()), true, true, 4);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder + "/f"));
    std::filesystem::remove_all(folder);
}

void count_signal(int) {}

// A handler that the host process (a Java VM) installed before the load stays: the load only turns a
// default disposition into ignoring.
TEST(jni_load, a_handler_already_in_place_stays) {
    struct sigaction handler {};
    handler.sa_handler = count_signal;
    struct sigaction old {};
    ::sigaction(SIGXFSZ, &handler, &old);
    EXPECT_EQ(JNI_OnLoad(nullptr, nullptr), JNI_VERSION_1_4);
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, count_signal);
    ::sigaction(SIGXFSZ, &old, nullptr);
}

}  // namespace
