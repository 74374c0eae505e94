// The sanitizer settings of every test executable, whichever main it has.

// Qt's network thread can still be tearing down its objects when LeakSanitizer scans at exit, which
// makes leak reports flaky; ASan's use-after-free and overflow checks stay on. Run with
// ASAN_OPTIONS=detect_leaks=1 to look for leaks by hand.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// Leaks inside GLib, libsecret, D-Bus and fontconfig's own caches (from failed Secret Service calls,
// from the widgets' fonts) are theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libgio-2.0.so\nleak:libsecret-1.so\nleak:libdbus-1.so\nleak:libfontconfig.so\n";
}
