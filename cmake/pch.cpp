// A target that builds a shared precompiled header needs one source of its own; it holds
// nothing.
