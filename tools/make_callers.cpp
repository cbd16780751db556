// Writes a sample callers log (stub).
int main() { return 0; }
