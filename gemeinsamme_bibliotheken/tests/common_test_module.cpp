// A module loaded by file name, built only so that a test can read its
// embedded version.
extern "C" __attribute__((visibility("default"))) int common_test_module_answer() { return 42; }
