#!/usr/bin/env bash
# The layer check passes a tree that keeps its layers and fails, naming the place, on an
# include of a later layer (also one written through "..", from the source's folder or from a
# folder of its own layer), an include that lands outside src/, a DEPS entry of a later layer, a
# DEPS list without a folder the sources include, and a DEPS list out of layer order.
set -u
check="$1/scripts/checklayers"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/data" "$tree/src/claims" "$tree/src/emr"
printf 'quil_add_present_subdirectories(\n    src/data\n    src/claims\n    src/emr\n)\n' >"$tree/CMakeLists.txt"
printf 'quil_add_library(quil_data SOURCES a.cpp)\n' >"$tree/src/data/CMakeLists.txt"
printf 'quil_add_library(quil_claims SOURCES b.cpp DEPS quil_data)\n' >"$tree/src/claims/CMakeLists.txt"
printf 'quil_add_library(quil_emr SOURCES c.cpp DEPS quil_claims quil_data)\n' >"$tree/src/emr/CMakeLists.txt"
printf '#include "data/a.h"\n' >"$tree/src/claims/b.cpp"
printf '#include "claims/b.h"\n#include "data/a.h"\n' >"$tree/src/emr/c.cpp"
: >"$tree/src/data/a.cpp"

"$check" "$tree" 2>/dev/null || { echo "a tree that keeps its layers was refused"; exit 1; }

printf '#include "data/a.h"\n#include "emr/c.h"\n' >"$tree/src/claims/b.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "an upward include passed"; exit 1; }
grep -q 'src/claims/b.cpp:2' <<<"$out" || { echo "the upward include was not named: $out"; exit 1; }

# The same include written from the source's own folder.
printf '#include "data/a.h"\n#include "../emr/c.h"\n' >"$tree/src/claims/b.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "an upward include through .. passed"; exit 1; }
grep -q 'src/claims/b.cpp:2: includes emr/c.h' <<<"$out" ||
    { echo "the upward include through .. was not named: $out"; exit 1; }

# Written through a folder of its own layer: the compiler resolves it all the same.
printf '#include "data/a.h"\n#include "claims/../emr/c.h"\n' >"$tree/src/claims/b.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "an upward include through claims/.. passed"; exit 1; }
grep -q 'src/claims/b.cpp:2: includes emr/c.h' <<<"$out" ||
    { echo "the upward include through claims/.. was not named: $out"; exit 1; }

# Out of src/ altogether: the program's own folder is above every layer.
printf '#include "data/a.h"\n#include "../../app/registerforms.h"\n' >"$tree/src/claims/b.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "an include outside src/ passed"; exit 1; }
grep -q 'src/claims/b.cpp:2: includes ../../app/registerforms.h, which lands outside src/' <<<"$out" ||
    { echo "the include outside src/ was not named: $out"; exit 1; }

printf '#include "data/a.h"\n' >"$tree/src/claims/b.cpp"
printf 'quil_add_library(quil_claims SOURCES b.cpp DEPS quil_emr quil_data)\n' >"$tree/src/claims/CMakeLists.txt"
out="$("$check" "$tree" 2>&1)" && { echo "an upward DEPS entry passed"; exit 1; }
grep -q 'src/claims/CMakeLists.txt: quil_claims depends on quil_emr' <<<"$out" ||
    { echo "the upward DEPS entry was not named: $out"; exit 1; }

printf 'quil_add_library(quil_claims SOURCES b.cpp)\n' >"$tree/src/claims/CMakeLists.txt"
out="$("$check" "$tree" 2>&1)" && { echo "a missing DEPS entry passed"; exit 1; }
grep -q 'quil_claims does not name quil_data' <<<"$out" ||
    { echo "the missing DEPS entry was not named: $out"; exit 1; }

printf 'quil_add_library(quil_claims SOURCES b.cpp DEPS quil_data)\n' >"$tree/src/claims/CMakeLists.txt"
printf 'quil_add_library(quil_emr SOURCES c.cpp DEPS quil_data quil_claims)\n' >"$tree/src/emr/CMakeLists.txt"
out="$("$check" "$tree" 2>&1)" && { echo "DEPS out of layer order passed"; exit 1; }
grep -q 'the DEPS of quil_emr are not listed highest layer first' <<<"$out" ||
    { echo "the DEPS order was not named: $out"; exit 1; }
echo ok
