// The target that builds the test programs' shared precompiled header needs one source of
// its own; it holds nothing.
