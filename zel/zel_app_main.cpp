// STUB: framework entry.
int main() { return 0; }
