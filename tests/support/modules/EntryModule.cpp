// A module that loads and has one entry, for the loader's tests.
extern "C" int lessonTestModuleEntry() { return 7; }
