// STUB: artwork converter.
#include <cstdio>
// Writes C++ source defining a zero-sized image, its symbols named from the second argument.
int main(int argc, char** argv) {
    if (argc < 4) return 1;
    FILE* f = fopen(argv[3], "w");
    // Without extern, these namespace-scope constants would have internal linkage and other
    // sources couldn't link to them.
    fprintf(f, "#include <cstdint>\nextern const int32_t gfx_%s_w = 0; extern const int32_t gfx_%s_h = 0; extern const uint16_t gfx_%s_data[] = {0};\n", argv[2], argv[2], argv[2]);
    fclose(f);
    return 0;
}
