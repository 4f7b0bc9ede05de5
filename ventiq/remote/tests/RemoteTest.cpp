#include "VentiqHarness.h"
#include "RemoteWindows.h"
TEST(Remote, Builds) {}
int main(int argc, char **argv) { return RunShellTests(argc, argv); }
