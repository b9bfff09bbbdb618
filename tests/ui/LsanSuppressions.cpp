// Leak-check suppressions of the toolkit test program (one definition for
// the whole program): the system font library keeps a cache for the life
// of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
