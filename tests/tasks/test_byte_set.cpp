// The byte set's members and kept copies, which live in chunks the set
// owns: members across many chunks and one longer than a chunk, the empty
// member, values replaced, and kept records aligned and unchanged while
// the table grows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_set.h"

namespace {

TEST(ByteSet, MembersSurviveGrowthAndSpanChunks) {
    ByteSet set = byteSet_make();
    const std::string longOne(10000, 'x');  // longer than a chunk
    EXPECT_EQ(byteSet_add(&set, longOne.data(), longOne.size()), 1);
    // Add returns 1 for a new member and 0 for one already held; the empty member follows the same
    // rule.
    EXPECT_EQ(byteSet_add(&set, "", 0), 1);
    EXPECT_EQ(byteSet_add(&set, "", 0), 0);
    for (int32_t i = 0; i < 3000; i++) {
        const std::string member = "/mnt/sd/game/program" + std::to_string(i);
        EXPECT_EQ(byteSet_add(&set, member.data(), member.size()), 1) << member;
    }
    // 3000 programs, the long member and the empty one; the repeated add of the empty member must
    // not count.
    EXPECT_EQ(set.used, 3002u);
    for (int32_t i = 0; i < 3000; i++) {
        const std::string member = "/mnt/sd/game/program" + std::to_string(i);
        EXPECT_EQ(byteSet_has(&set, member.data(), member.size()), 1) << member;
        EXPECT_EQ(byteSet_add(&set, member.data(), member.size()), 0) << member;
    }
    EXPECT_EQ(byteSet_has(&set, longOne.data(), longOne.size()), 1);
    // The first 9999 bytes match the long member, so only a comparison that includes the length
    // tells them apart.
    EXPECT_EQ(byteSet_has(&set, longOne.data(), longOne.size() - 1), 0);
    EXPECT_EQ(byteSet_has(&set, "", 0), 1);
    byteSet_free(&set);
}

TEST(ByteSet, ValuesAreReplacedAndKeptRecordsStayWhole) {
    struct Record {
        uint64_t device;
        const char* name;
    };
    ByteSet set = byteSet_make();
    for (int32_t i = 0; i < 500; i++) {
        const std::string name = "f" + std::to_string(i);
        const char* kept =
            static_cast<const char*>(byteSet_keep(&set, name.c_str(), name.size() + 1));
        // Points at the kept copy, since `name` is destroyed at the end of each pass.
        const Record record = {static_cast<uint64_t>(i), kept};
        void* value = byteSet_keep(&set, &record, sizeof record);
        // The name kept just before takes 3 to 5 bytes ("f0" to "f499" with the zero), so an
        // unpadded record would often start misaligned.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(value) % alignof(std::max_align_t), 0u);
        byteSet_put(&set, name.data(), name.size(), value);
    }
    for (int32_t i = 0; i < 500; i++) {
        const std::string name = "f" + std::to_string(i);
        const auto* record =
            static_cast<const Record*>(byteSet_get(&set, name.data(), name.size()));
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->device, static_cast<uint64_t>(i));
        EXPECT_STREQ(record->name, name.c_str());
    }
    int32_t other = 0;
    // "f7" is already a key: its value pointer changes, and the count stays at 500.
    byteSet_put(&set, "f7", 2, &other);
    EXPECT_EQ(byteSet_get(&set, "f7", 2), &other);
    EXPECT_EQ(set.used, 500u);
    EXPECT_EQ(byteSet_get(&set, "f500", 4), nullptr);
    byteSet_free(&set);
}

}  // namespace
