#include "VentiqHarness.h"
int main(int argc, char **argv) { return RunShellTests(argc, argv); }
