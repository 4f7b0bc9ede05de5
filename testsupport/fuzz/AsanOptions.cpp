// Built-in AddressSanitizer settings of every fuzz target (the ASAN_OPTIONS
// environment variable still overrides them).
//
// Freed blocks are held back in a quarantine so that a later use of one is
// caught. The code under test frees several hundred small strings per input;
// with the default quarantine of 256 MB these blocks, with their red zones,
// keep 0.6 to 1.2 GB resident within a minute of fuzzing and grow towards
// libFuzzer's RSS limit, although the code under test keeps no memory from
// one input to the next. One input frees far less than 1 MB, so 16 MB still
// holds the blocks of the current input and of many before it.

extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
