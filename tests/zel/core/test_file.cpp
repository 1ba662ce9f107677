// File helpers: the line reader's control-character rule, from files and
// pipes alike, sorted directory listings, and the path tests. Every test works in its
// own temporary folder, removed afterwards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "zel_pack_file.h"
#include "zel_pack_list.h"

namespace {

class FileTest : public ScratchDirTest {
protected:
    FileTest() : ScratchDirTest("zel_file") {}

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }

    std::vector<std::string> readAll(const std::string& bytes) {
        return linesOf(write("lines.txt", bytes));
    }

    static std::vector<std::string> linesOf(const std::string& path) {
        FileReader* reader = z_file_makeReader(path.c_str());
        std::vector<std::string> lines;
        while (z_file_readLine(reader)) lines.push_back(reader->line);
        EXPECT_EQ(z_file_readLine(reader), 0);
        z_file_freeReader(reader);
        return lines;
    }

    // The bytes read through a pipe, which cannot seek: a child writes them
    // in small pieces, so the reader also meets short reads.
    std::vector<std::string> readThroughPipe(const std::string& bytes) {
        const std::string path = dir + "/pipe";
        unlink(path.c_str());
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        const pid_t writer = fork();
        if (writer == 0) {
            const int fd = open(path.c_str(), O_WRONLY);
            for (size_t at = 0; at < bytes.size(); at += 7) {
                const size_t piece = std::min<size_t>(7, bytes.size() - at);
                if (::write(fd, bytes.data() + at, piece) != static_cast<ssize_t>(piece)) _exit(1);
                if (at % 700 == 0) usleep(200);
            }
            close(fd);
            _exit(0);
        }
        std::vector<std::string> lines = linesOf(path);
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(FileTest, ReaderSplitsAtControlCharacters) {
    const std::string longLine(10000, 'q');
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"cr lf, blank line, tab, no final end", "a=1\r\n\r\n b \td", {"a=1", " b ", "d"}},
        {"empty file", "", {}},
        {"line ends only", "\n\r\n\n\r", {}},
        {"final line end", "x\ny\n", {"x", "y"}},
        {"high bytes belong to lines, DEL ends them", "\xe9t\xe9\x7fz\xff", {"\xe9t\xe9", "z\xff"}},
        {"NUL and other controls end lines",
         std::string("a\0b\x1f"
                     "c\x01",
                     7),
         {"a", "b", "c"}},
        {"10000-character line without end", longLine, {longLine}},
        {"10000-character line between others", "x\n" + longLine + "\ny", {"x", longLine, "y"}},
        {"single character", "z", {"z"}},
        {"CR LF across the first read",
         std::string(4095, 'x') + "\r\ny",
         {std::string(4095, 'x'), "y"}},
        {"a line that fills the first read",
         std::string(4096, 'w') + "\nv",
         {std::string(4096, 'w'), "v"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(c.bytes), c.expected) << c.name;
        EXPECT_EQ(readThroughPipe(c.bytes), c.expected) << c.name << ", through a pipe";
    }
}

// The end is known once a line needed it: not after a line that has more
// behind it, but after the last one, which needs no line end.
TEST_F(FileTest, ReaderTellsTheEndOnceALineReachedIt) {
    FileReader* reader = z_file_makeReader(write("pos.txt", "abc\n\nde\rf").c_str());
    for (const char* line : {"abc", "de"}) {
        ASSERT_EQ(z_file_readLine(reader), 1);
        EXPECT_STREQ(reader->line, line);
        EXPECT_EQ(reader->eof, 0);
    }
    ASSERT_EQ(z_file_readLine(reader), 1);
    EXPECT_STREQ(reader->line, "f");
    EXPECT_EQ(reader->eof, 1);
    EXPECT_EQ(z_file_readLine(reader), 0);
    EXPECT_STREQ(reader->line, "f");  // the last line stays until the reader is freed
    z_file_freeReader(reader);
}

TEST_F(FileTest, MissingFileGivesReaderWithoutLines) {
    FileReader* reader = z_file_makeReader((dir + "/missing.txt").c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_LT(reader->fd, 0);
    EXPECT_EQ(reader->eof, 1);
    EXPECT_EQ(z_file_readLine(reader), 0);
    EXPECT_EQ(reader->line, nullptr);
    z_file_freeReader(reader);
}

// A reader reset onto another file reads it from its first byte, whatever
// was left of the one before, through a line longer than its blocks too;
// reset onto -1 it reads nothing. The first file is closed by the reset.
TEST_F(FileTest, ResetReaderReadsTheNextFileWhole) {
    const std::string longLine(10000, 'x');
    const std::string first = write("first.txt", "one\ntwo\nthree\n");
    const std::string second = write("second.txt", "alpha\n" + longLine + "\nomega");
    FileReader* reader = z_file_makeReader(first.c_str());
    ASSERT_EQ(z_file_readLine(reader), 1);
    EXPECT_STREQ(reader->line, "one");
    const int firstFd = reader->fd;
    z_file_resetReader(reader, open(second.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(fcntl(firstFd, F_GETFD), -1);
    std::vector<std::string> lines;
    while (z_file_readLine(reader)) lines.push_back(reader->line);
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha", longLine, "omega"}));
    z_file_resetReader(reader, open(first.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(z_file_readLine(reader), 1);
    EXPECT_STREQ(reader->line, "one");
    z_file_resetReader(reader, -1);
    EXPECT_EQ(z_file_readLine(reader), 0);
    z_file_freeReader(reader);
}

// Collects a listing's names and paths and releases it as callers do.
Lines drain(List* listing, Lines* paths) {
    Lines names;
    while (z_list_iterate(listing)) {
        auto* entry = static_cast<FilePath*>(listing->current->content);
        names.push_back(entry->name);
        paths->push_back(entry->path);
        z_file_freeFilePath(entry);
    }
    z_list_free(listing);
    return names;
}

int onlyIni(const struct dirent* entry) { return std::string(entry->d_name).ends_with(".ini"); }

TEST_F(FileTest, ListingIsSortedByteWiseWithoutHiddenEntries) {
    for (const char* name : {"b.ini", "a.ini", "B.ini", ".hidden"}) write(name, "");
    ASSERT_EQ(mkdir((dir + "/d").c_str(), 0755), 0);

    Lines paths;
    EXPECT_EQ(drain(z_file_list(dir.c_str(), nullptr), &paths),
              (Lines{"B.ini", "a.ini", "b.ini", "d"}));
    EXPECT_EQ(paths, (Lines{dir + "/B.ini", dir + "/a.ini", dir + "/b.ini", dir + "/d"}));

    // A caller's filter replaces the default one, so it alone decides.
    paths.clear();
    EXPECT_EQ(drain(z_file_list(dir.c_str(), onlyIni), &paths), (Lines{"B.ini", "a.ini", "b.ini"}));

    // The directory path is used as given, so a trailing "/" doubles.
    paths.clear();
    drain(z_file_list((dir + "/").c_str(), nullptr), &paths);
    EXPECT_EQ(paths.front(), dir + "//B.ini");
}

TEST_F(FileTest, ListingOfUnlistablePathIsEmpty) {
    std::string file = write("plain", "x");
    std::string empty = dir + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    for (const std::string& path : {dir + "/missing", file, empty}) {
        List* listing = z_file_list(path.c_str(), nullptr);
        EXPECT_EQ(listing->items, 0) << path;
        z_list_free(listing);
    }
}

TEST_F(FileTest, PathTests) {
    std::string file = write("f.bin", std::string("KEY\0rest", 8));
    std::string sub = dir + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::string link = dir + "/link";
    ASSERT_EQ(symlink(sub.c_str(), link.c_str()), 0);

    constexpr int kAnySize = -2;  // a directory's size depends on the file system
    struct Case {
        std::string path;
        int exists, dirExists, isDir, size;
    };
    const Case cases[] = {
        {file, 1, 0, 0, 8},
        {sub, 1, 1, 1, kAnySize},  // a directory opens for reading on Linux
        {link, 1, 1, 1, kAnySize},  // stat follows the link
        {dir + "/missing", 0, 0, 0, -1},
        {file + "/through", 0, 0, 0, -1},  // a path through a regular file
    };
    for (const Case& c : cases) {
        EXPECT_EQ(z_file_exists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(z_file_dirExists(c.path.c_str()), c.dirExists) << c.path;
        EXPECT_EQ(z_file_isDir(c.path.c_str()), c.isDir) << c.path;
        if (c.size != kAnySize) {
            EXPECT_EQ(z_file_size(c.path.c_str()), c.size) << c.path;
        }
    }
}

TEST_F(FileTest, HasKeyNeedsKeyAndItsNul) {
    struct Case {
        std::string bytes;
        const char* key;
        int expected;
    };
    const Case cases[] = {
        {std::string("KEY\0rest", 8), "KEY", 1},
        {std::string("KEY\0", 4), "KEY", 1},
        {"KEY", "KEY", 0},  // shorter than the key and its NUL
        {"KEYS", "KEY", 0},
        {std::string("KEX\0", 4), "KEY", 0},
        {std::string("\0", 1), "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(z_file_hasKey(write("key.bin", c.bytes).c_str(), c.key), c.expected) << c.bytes;
    EXPECT_EQ(z_file_hasKey((dir + "/missing").c_str(), "KEY"), 0);
}

}  // namespace
