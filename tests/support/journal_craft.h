// Undo journals made by hand, as anyone who had the card could make them:
// the journal format's bytes (journal_format.cpp) written out again here,
// record by record, with their hashes and the checksum, so that a test can
// give undo a journal that is whole but says what the test wants, or one
// damaged in a chosen way.
#pragma once
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_set.h"

namespace craft {

// One record: its kind word, the entry's name and its bytes (the file's,
// the line appended, the link's target); an appended line's file before
// (`old`); the fields after the hashes (a deleted file's or link's mode,
// owner and time; an appended file's time).
struct Record {
    std::string kind;
    std::string name;
    std::string bytes;
    std::string old = "";
    std::string fields = "";
};

inline std::string hashOf(const std::string& bytes) {
    char text[17];
    snprintf(text, sizeof text, "%016" PRIx64,
             byteSet_hashMore(BYTE_HASH_START, bytes.data(), bytes.size()));
    return text;
}

// The mode, owner and time a deleted file's record gives when the test
// does not say.
inline const std::string kFileFields = "644 0 0 978307200 0";

// A journal's first two lines, for a run of the task: the format's line and
// the task's word.
inline std::string opening(const std::string& word) {
    return "kestrom undo journal 2\ntask " + word + "\n";
}

// The journal of a run of the task with these records, as kestrom writes it.
inline std::string journal(const std::string& word, const std::vector<Record>& records) {
    std::string bytes = opening(word);
    for (const Record& r : records) {
        const std::string counts = std::to_string(r.name.size()) + " " +
                                   std::to_string(r.bytes.size()) + " " + hashOf(r.bytes);
        std::string line = r.kind + " " + counts;
        if (r.kind == "appended")
            line += " " + std::to_string(r.old.size()) + " " + hashOf(r.old) + " " +
                    (r.fields.empty() ? "978307200 0" : r.fields);
        else if (r.kind != "created")
            line += " " + (r.fields.empty() ? kFileFields : r.fields);
        bytes += line + "\n" + r.name + r.bytes + "\n";
    }
    return bytes + "end " + std::to_string(records.size()) + " " + hashOf(bytes) + "\n";
}

}  // namespace craft
