// The record lines a journal writes, field by field: each number as undo
// reads it back, at the ends of its range (a time before 1970, sizes past
// 32 bits, a hash with leading zeros, the highest owner), in the very text
// a record line has always had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "byte_set.h"
#include "journal_format.h"

namespace {

TEST(JournalLines, NumbersAtTheEndsOfTheirRangesReadBackAsWritten) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    const FileMeta oldest = {04755, 4294967295u, 0, -2208988800LL, 999999999};
    const FileMeta newest = {0, 0, 4294967295u, 253402300799LL, 0};
    const std::string line = "icon=\"x\"\n";
    JournalWriter writer;
    journal_startWriting(&writer, fd, "icons");
    journal_putAppended(&writer, "a.ini", 5000000000LL, 0xffu, &oldest, line.data(), line.size());
    journal_putAppended(&writer, "b.ini", 0, UINT64_MAX, &newest, line.data(), line.size());
    journal_putUnlinked(&writer, "c.ini", "/x", 2, &oldest);
    ASSERT_EQ(journal_finishWriting(&writer), 0);

    // The first record's line, as printf's engine words it.
    char expected[256];
    snprintf(expected, sizeof expected,
             "appended 5 %zu %016" PRIx64 " 5000000000 00000000000000ff -2208988800 999999999\n",
             line.size(), byteSet_hashMore(BYTE_HASH_START, line.data(), line.size()));
    std::string bytes(4096, '\0');
    bytes.resize(static_cast<size_t>(pread(fd, bytes.data(), bytes.size(), 0)));
    EXPECT_NE(bytes.find(expected), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("unlinked 5 2 "), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(" 4755 4294967295 0 -2208988800 999999999\n"), std::string::npos) << bytes;

    const char* damage = nullptr;
    int32_t error = 0;
    Journal* journal = journal_read(fd, INT64_MAX, &damage, &error);
    ASSERT_NE(journal, nullptr) << (damage != nullptr ? damage : "") << error;
    ASSERT_EQ(journal->count, 3);
    const JournalEntry& first = journal->entries[0];
    EXPECT_EQ(first.oldSize, 5000000000LL);
    EXPECT_EQ(first.oldHash, 0xffu);
    EXPECT_EQ(first.meta.mtimeSec, oldest.mtimeSec);
    EXPECT_EQ(first.meta.mtimeNsec, oldest.mtimeNsec);
    EXPECT_EQ(journal->entries[1].oldHash, UINT64_MAX);
    EXPECT_EQ(journal->entries[1].meta.mtimeSec, newest.mtimeSec);
    const JournalEntry& link = journal->entries[2];
    EXPECT_EQ(link.meta.mode, oldest.mode);
    EXPECT_EQ(link.meta.uid, oldest.uid);
    EXPECT_EQ(link.meta.gid, 0u);
    journal_free(journal);
    fclose(file);
}

}  // namespace
