#include "survey/bulk_array.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace quavlet {
namespace {

// The flags of the mapping that holds address, as the system lists them in
// /proc/self/smaps ("hg": advised to take huge pages); nothing where the
// system does not list them.
std::optional<std::set<std::string>> mapping_flags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool holds = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        const char* const first = line.data();
        const char* const last = first + line.size();
        const auto [dash, begin_error] = std::from_chars(first, last, begin, 16);
        if (begin_error == std::errc{} && dash != last && *dash == '-') {
            const auto [space, end_error] = std::from_chars(dash + 1, last, end, 16);
            if (end_error == std::errc{} && space != last && *space == ' ') {
                holds = begin <= at && at < end;
                continue;
            }
        }
        if (holds && line.starts_with("VmFlags:")) {
            std::istringstream words(line.substr(8));
            std::set<std::string> flags;
            for (std::string flag; words >> flag;) {
                flags.insert(flag);
            }
            return flags;
        }
    }
    return std::nullopt;
}

// An array of a megabyte or more starts on a huge page, and the system is
// asked to back all of it, to its last entry, with huge pages; a smaller one
// takes ordinary storage and leaves huge pages alone. Every entry can be
// written and read back (the sanitizers see a block shorter than asked).
TEST(BulkVector, LargeArraysTakeWholeHugePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled") ||
        !mapping_flags(&huge_page_size)) {
        GTEST_SKIP() << "the system has no huge pages to advise, or does not list its mappings";
    }
    struct array_case {
        std::size_t bytes;
        bool large;
    };
    const array_case cases[] = {
        {100, false},           {bulk_threshold - 1, false}, {bulk_threshold, true},
        {huge_page_size, true}, {huge_page_size + 1, true},  {3 * huge_page_size - 8, true},
    };
    for (const array_case& c : cases) {
        SCOPED_TRACE(c.bytes);
        bulk_vector<unsigned char> v(c.bytes);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = static_cast<unsigned char>(i * 7);
        }
        for (std::size_t i = 0; i < v.size(); i += 4093) {
            ASSERT_EQ(v[i], static_cast<unsigned char>(i * 7));
        }
        EXPECT_EQ(v.back(), static_cast<unsigned char>((c.bytes - 1) * 7));
        const auto first = mapping_flags(v.data());
        const auto last = mapping_flags(&v.back());
        ASSERT_TRUE(first && last);
        EXPECT_EQ(first->contains("hg"), c.large);
        EXPECT_EQ(last->contains("hg"), c.large);
        if (c.large) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % huge_page_size, 0u);
        }
    }
}

TEST(BulkVector, KeepsValuesAcrossGrowth) {
    // Growing past a reservation and through the huge-page threshold.
    bulk_vector<std::int32_t> v;
    v.reserve(1000);
    for (std::int32_t i = 0; i < 1000003; ++i) {
        v.push_back(i * 3);
    }
    for (std::int32_t i = 0; i < 1000003; ++i) {
        ASSERT_EQ(v[static_cast<std::size_t>(i)], i * 3);
    }
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(bulk_vector<std::int32_t>(3, 7), (bulk_vector<std::int32_t>{7, 7, 7}));
}

}  // namespace
}  // namespace quavlet
