// AddressSanitizer keeps up to 256 MiB of freed memory in quarantine by default, which would hide whether a
// large result was ever held whole. A small quarantine keeps the memory tests meaningful in the sanitized run;
// ASAN_OPTIONS still wins for anything it sets.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
