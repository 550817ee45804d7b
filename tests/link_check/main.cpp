// Linked once per library with the whole archive pulled in: the link fails when a library
// uses something that its declared dependencies do not bring.
int main() { return 0; }
