#!/usr/bin/env bash
# The layer check passes a tree that keeps its layers, and names by file and line, all in one
# run, each way a source or a CMake list can reach up that the compiler or CMake resolves:
# a plain include, one through a macro, a symbolic link to another folder, an extra include
# folder, another header, a unity file, a header only a higher layer reads, one that lands
# outside the layers, a copy of a higher header the build folder holds, a link written directly
# or through an interface library, one that only CMake's evaluation shows (a generator
# expression that builds a target's name), link options, and a function of a higher layer
# declared by hand and called (only the archives' symbols show it); also a library that links
# none of a folder it includes, and DEPS out of layer order.
#
# The tree is a small project of three layers that uses the real root CMakeLists.txt (so the
# real layer order), cmake/Quillomar.cmake, the unity build and scripts/lib.sh's quil_build:
# configured and built as the real tree is, with the same flags, so that its precompiled
# header is a hit in the compiler cache the real build filled. Building a copy of the whole
# tree for each slip would take many minutes for nothing the check reads differently.
set -u
root="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/cmake" "$tree/scripts" "$tree/src/data" "$tree/src/claims" "$tree/src/emr" \
    "$tree/tools"
cp "$root/CMakeLists.txt" "$tree/"
cp "$root/cmake/Quillomar.cmake" "$root/cmake/pch.cpp" "$root/cmake/pchsum" "$root/cmake/moc.sh.in" \
    "$tree/cmake/"
cp "$root/scripts/lib.sh" "$root/scripts/checklayers" "$tree/scripts/"
printf 'set(QUIL_UNITY_GROUPS_quil_claims "src/claims/u1.cpp,src/claims/u2.cpp")\n' \
    >"$tree/cmake/UnityGroups.cmake"

put() { mkdir -p "$(dirname "$tree/$1")"; printf "$2" >"$tree/$1"; }
put src/data/CMakeLists.txt 'quil_add_library(quil_data SOURCES a.cpp a.h)\n'
put src/data/a.h '#pragma once\ninline int a() { return 1; }\n'
put src/data/a.cpp '#include "data/a.h"\nint aa() { return a(); }\n'
put src/claims/CMakeLists.txt 'quil_add_library(quil_claims SOURCES b.cpp u1.cpp u2.cpp DEPS quil_data)\n'
put src/claims/b.h '#pragma once\n#include "data/a.h"\n'
put src/claims/b.cpp '#include "claims/b.h"\nint bb() { return a(); }\n'
put src/claims/u1.cpp '#include "claims/b.h"\nint u1() { return a(); }\n'
put src/claims/u2.cpp '#include "claims/b.h"\n\nint u2() { return a(); }\n'
put src/emr/CMakeLists.txt 'quil_add_library(quil_emr SOURCES c.cpp c.h DEPS quil_claims quil_data)\n'
put src/emr/c.h '#pragma once\n#include "claims/b.h"\ninline int c() { return a(); }\n'
put src/emr/c.cpp '#include "emr/c.h"\n#include "data/a.h"\nint cc() { return c(); }\n'
put tools/tool.h '#pragma once\ninline int tool() { return 3; }\n'
# A program that links the whole tree: its link line holds every archive, each brought in by
# a layer at or above its own.
put tools/probe.cpp 'int main() { return 0; }\n'
put tools/CMakeLists.txt 'add_executable(quil_probe probe.cpp)
target_link_libraries(quil_probe PRIVATE quil_emr)\n'

build() {
    (source "$tree/scripts/lib.sh" && quil_build "$tree/build") >"$tree/build.log" 2>&1 ||
        { cat "$tree/build.log"; echo "the small tree did not build"; exit 1; }
}

build
out="$("$tree/scripts/checklayers" "$tree" "$tree/build" 2>&1)" ||
    { echo "a tree that keeps its layers was refused: $out"; exit 1; }
[ -z "$out" ] || { echo "a tree that keeps its layers was not passed in silence: $out"; exit 1; }

# Every slip at once: one run names them all.
put src/claims/CMakeLists.txt 'quil_add_library(quil_claims SOURCES b.cpp u1.cpp u2.cpp m.cpp s.cpp x.cpp v.cpp o.cpp h.cpp g.cpp)
target_include_directories(quil_claims PRIVATE ${CMAKE_SOURCE_DIR}/src/emr)
target_link_libraries(quil_claims PRIVATE quil_bridge)
configure_file(${CMAKE_SOURCE_DIR}/src/emr/c.h gen/emrc.h)
configure_file(${CMAKE_SOURCE_DIR}/src/emr/d.h.in gen/d.h @ONLY)
target_include_directories(quil_claims PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/gen)\n'
put src/claims/h.cpp 'int cc();\nint hh() { return cc(); }\n'
put src/claims/g.cpp '#include "emrc.h"\n#include "d.h"\nint gg() { return c() + D; }\n'
put src/emr/d.h.in '#pragma once\ninline constexpr int D = @PROJECT_VERSION_MAJOR@0;\n'
put src/claims/b.cpp '#include "claims/b.h"\n#include "emr/c.h"\nint bb() { return a(); }\n'
put src/claims/u1.cpp '#include "claims/b.h"\n#include "emr/c.h"\nint u1() { return c(); }\n'
put src/claims/u2.cpp '#include "claims/b.h"\n\n#include "emr/c.h"\nint u2() { return c(); }\n'
put src/claims/m.cpp '#define QUIL_HEADER "emr/c.h"\n#include QUIL_HEADER\nint mm() { return c(); }\n'
ln -s ../emr "$tree/src/claims/mirror"
put src/claims/s.cpp '#include "claims/mirror/c.h"\nint ss() { return c(); }\n'
put src/claims/x.cpp '#include "c.h"\nint xx() { return c(); }\n'
put src/claims/v.h '#pragma once\n#include "emr/c.h"\n'
put src/claims/v.cpp '#include "claims/v.h"\nint vv() { return c(); }\n'
# A claims header that only emr reads: judged as claims all the same.
put src/claims/w.h '#pragma once\n#include "emr/c.h"\n'
put src/emr/c.cpp '#include "emr/c.h"\n#include "data/a.h"\n#include "claims/w.h"\nint cc() { return c(); }\n'
put src/claims/o.cpp '#include "../../tools/tool.h"\nint oo() { return tool(); }\n'
put src/data/CMakeLists.txt 'quil_add_library(quil_data SOURCES a.cpp a.h)
target_link_libraries(quil_data PRIVATE quil_emr)
add_library(quil_datax STATIC ax.cpp)
target_link_options(quil_datax INTERFACE -L${CMAKE_BINARY_DIR}/src/emr -lquil_emr)
target_link_options(quil_datax INTERFACE $<TARGET_FILE:quil_claims>)
add_library(quil_datay STATIC ay.cpp)
target_link_libraries(quil_datay PRIVATE quil_$<LOWER_CASE:EMR>)\n'
put src/data/ax.cpp 'int ax() { return 4; }\n'
put src/data/ay.cpp 'int ay() { return 5; }\n'
put src/emr/CMakeLists.txt 'quil_add_library(quil_emr SOURCES c.cpp c.h DEPS quil_data quil_claims)\n'
put tools/CMakeLists.txt 'add_library(quil_bridge INTERFACE)
target_link_libraries(quil_bridge INTERFACE quil_emr)
add_executable(quil_probe probe.cpp)
target_link_libraries(quil_probe PRIVATE quil_datax)
add_dependencies(quil_probe quil_emr quil_claims)
add_executable(quil_probe2 probe.cpp)
target_link_libraries(quil_probe2 PRIVATE quil_datay)\n'
build
out="$("$tree/scripts/checklayers" "$tree" "$tree/build" 2>&1)" && { echo "the slips passed"; exit 1; }
rc=0
while IFS='|' read -r what fault; do
    grep -qF -- "$fault" <<<"$out" || { echo "not named: $what ($fault)"; rc=1; }
done <<'EOF'
a plain upward include|src/claims/b.cpp:2: includes emr/c.h, of emr, a layer above claims
an include through a macro|src/claims/m.cpp:2: includes emr/c.h, of emr
an include through a symbolic link|src/claims/s.cpp:1: includes emr/c.h, of emr
an include through an extra include folder|src/claims/x.cpp:1: includes emr/c.h, of emr
an include through another header|src/claims/v.cpp:1: includes emr/c.h through claims/v.h:2, of emr
an upward include in a header only a higher layer reads|src/claims/w.h:2: includes emr/c.h, of emr
an upward include in a unity-built source|src/claims/u1.cpp:2: includes emr/c.h, of emr
the same in the next source of its unity file|src/claims/u2.cpp:3: includes emr/c.h, of emr
an include outside the layers|src/claims/o.cpp:1: includes tools/tool.h, which lies outside the layers
an upward target_link_libraries|src/data/CMakeLists.txt:2: quil_data links quil_emr, of emr, a layer above data
a link through an interface library|src/claims/CMakeLists.txt:3: quil_claims links quil_emr (through quil_bridge), of emr
a folder included but not linked|src/claims/CMakeLists.txt:1: quil_claims links no library of data, though its sources include data/a.h
DEPS out of layer order|src/emr/CMakeLists.txt:1: the DEPS of quil_emr are not listed highest layer first
a function of a higher layer declared by hand and called|src/claims/h.cpp:1: h.cpp.o of quil_claims needs cc() (_Z2ccv), which only quil_emr defines, of emr, a layer above claims
an include of a higher header copied by configure_file|src/claims/g.cpp:1: includes build/src/claims/gen/emrc.h, a copy of emr/c.h, of emr, a layer above claims
the same of one configured from a template|src/claims/g.cpp:2: includes build/src/claims/gen/d.h, a copy of emr/d.h.in, of emr
a link option with -l|src/data/CMakeLists.txt:4: a link option puts quil_emr in the link of quil_probe (-lquil_emr, through quil_datax), of emr, a layer above data
a link option with $<TARGET_FILE>|src/data/CMakeLists.txt:5: a link option puts quil_claims in the link of quil_probe
a generator expression that builds a target's name|src/data/CMakeLists.txt:7: a link puts quil_emr in the link of quil_probe2 (
EOF
[ "$rc" -eq 0 ] || { echo "the check said: $out"; exit 1; }
echo ok
