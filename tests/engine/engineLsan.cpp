// Leaks of system libraries that Qt's widgets pull in; not ours to mend. Built into every
// engine test so the address-sanitizer run holds even where the suppression file is not passed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgobject\nleak:libqoffscreen\n";
}
