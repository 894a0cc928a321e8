#pragma once

#include <QString>

// Folders outside the build that tests read. They differ from clone to clone, so they stay
// out of the tests' compiles, which clones at other paths then share through the compiler
// cache: the build writes them into one small source of its own (testpaths.cpp.in).

// The default data files the program ships (app/defaults).
QString TestDefaultsDir();

// A file among the test sources, e.g. TestSourcePath("clinical/hl7check.py").
QString TestSourcePath(const char *relative);

// A file in the folder shared beside the clone, which holds the public reference data the
// repository never carries; the folder may be missing on a machine.
QString TestSharedPath(const char *relative);

// Where the build puts the program and the default data files beside it.
QString TestProgramDir();
