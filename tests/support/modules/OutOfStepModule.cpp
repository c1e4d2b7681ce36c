// A module built against a program that is not the one loading it: it needs
// a function no program has, so binding it fails at load.
extern "C" int lessonFunctionNoProgramHas();

extern "C" int lessonTestModuleEntry() { return lessonFunctionNoProgramHas(); }
