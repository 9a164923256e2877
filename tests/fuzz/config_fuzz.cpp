// The settings-file reader on any bytes, and its round trip: what it read, saved and read again, is
// what it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/config.h"

namespace {

// The lines of a saved form by group (the order of groups and lines is the hash maps').
std::map<std::string, std::multiset<std::string>> by_group(const clib::config& c) {
    std::ostringstream out;
    if (!c.save_config(out)) std::abort();
    std::map<std::string, std::multiset<std::string>> groups;
    std::istringstream in(out.str());
    std::string line, group;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[')
            groups[group = line];
        else
            groups[group].insert(line);
    }
    return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    clib::config first;
    first.parse(reinterpret_cast<const char*>(data), size);
    std::ostringstream saved;
    if (!first.save_config(saved)) std::abort();
    const std::string text = saved.str();
    clib::config second;
    second.parse(text.data(), text.size());
    if (by_group(first) != by_group(second)) std::abort();
    return 0;
}
