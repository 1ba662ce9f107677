// Rules on names that the tasks share: ASCII letter case and endings.
#include "names.h"

#include <cstring>

int32_t names_sameAnyCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (names_lower(*a) != names_lower(*b)) return 0;
    return *a == *b;
}

int32_t names_endsWith(const char* name, const char* ending, int32_t anyCase) {
    const size_t length = strlen(name);
    if (length == 0 || name[0] == '.' || length <= 4) return 0;
    const char* tail = name + length - 4;
    return anyCase ? names_sameAnyCase(tail, ending) : strcmp(tail, ending) == 0;
}
