# The web build (Emscripten, see tools/web.sh). Included from CMakeLists.txt when EMSCRIPTEN.
# The libraries are the desktop's own, compiled to WebAssembly into BRIMZO_WEB_PREFIX: SDL 2,
# sdl12-compat over it (the SDL 1.2 interface), SDL_image, SDL_ttf, SDL_mixer, FreeType, libpng
# and zlib. They are named by their archives' paths, never by -l: emcc takes -lSDL for its own
# JavaScript imitation of SDL 1.2, whose text, colour keys and blits differ from the library's.

set(BRIMZO_WEB_PREFIX "" CACHE PATH "Where tools/web.sh installed the libraries built for the web")
if(NOT EXISTS "${BRIMZO_WEB_PREFIX}/lib/libSDL12compat.a")
  message(FATAL_ERROR "BRIMZO_WEB_PREFIX (${BRIMZO_WEB_PREFIX}) holds no web libraries: "
    "build with tools/web.sh")
endif()

# The benchmarks measure Linux processes; the page has its own (tools/web.sh --bench).
set(BRIMZO_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)

set(web_lib ${BRIMZO_WEB_PREFIX}/lib)
add_library(ZLIB::ZLIB INTERFACE IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${BRIMZO_WEB_PREFIX}/include
  INTERFACE_LINK_LIBRARIES ${web_lib}/libz.a)
add_library(PkgConfig::SDL INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${BRIMZO_WEB_PREFIX}/include/SDL;${BRIMZO_WEB_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL_mixer.a;${web_lib}/libSDL_ttf.a;${web_lib}/libSDL_image.a;${web_lib}/libSDL12compat.a;${web_lib}/libSDL2.a;${web_lib}/libfreetype.a;${web_lib}/libpng16.a;${web_lib}/libz.a")

# Every JavaScript library is named: with the default, a function missing from the archives
# would be filled from Emscripten's JavaScript SDL without a word. SDL 2 draws through WebGL
# (GL, EGL) and its audio needs two runtime helpers.
set(BRIMZO_WEB_LINK_OPTIONS
  -sAUTO_JS_LIBRARIES=0 -lGL -lEGL -lhtml5
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\",\"$UTF8ToString\"]"
  -sALLOW_MEMORY_GROWTH=1 -sSTACK_SIZE=1048576
  # The game's own loop runs as it is: SDL_Delay and the flip give the browser its turn.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # zlib, libpng and FreeType never sleep, but their calls through pointers would make ASYNCIFY
  # instrument them all: left alone, the wasm is 60 KB smaller once compressed.
  "-sASYNCIFY_REMOVE=[\"inflate*\",\"adler32*\",\"crc32*\",\"zcalloc\",\"png_*\",\"FT_*\",\"ft_*\",\"tt_*\",\"TT_*\",\"cff_*\",\"af_*\",\"ps_*\",\"t1_*\",\"T1_*\",\"t42_*\",\"sfnt_*\",\"gray_*\",\"pfr_*\",\"cid_*\",\"fnt_*\",\"bdf_*\",\"pcf_*\"]"
  # The page is started by a click: the module waits for it (tools/web/page/).
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  # The page sets the libraries' environment (ENV) before the start; a developer or a test reads
  # the files (FS) and the versions of the libraries linked.
  "-sEXPORTED_RUNTIME_METHODS=[\"callMain\",\"FS\",\"ENV\"]"
  "-sEXPORTED_FUNCTIONS=[\"_main\",\"_SDL_Linked_Version\",\"_TTF_Linked_Version\",\"_IMG_Linked_Version\",\"_Mix_Linked_Version\"]"
  -sENVIRONMENT=web)

# The score file keeps its table in IndexedDB (src/scores/score_fs_web.cpp) and falls back on
# the page's memory through the POSIX operations, compiled under the names of
# src/scores/score_fs_memory.h.
set(web_memory_names resolve unresolved permission_of write_new flush_names replace remove
  write_in_place cut read_all try_lock unlock pause)
set(web_memory_defines "")
foreach(name ${web_memory_names})
  list(APPEND web_memory_defines score_fs_${name}=score_fs_memory_${name})
endforeach()
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/scores/score_fs_posix.cpp PROPERTIES
  COMPILE_DEFINITIONS "${web_memory_defines}")

# The data package: what the game ships in data/, never what a run left there (a table, its
# key, a file being written).
file(GLOB web_data_files RELATIVE ${CMAKE_SOURCE_DIR}/data CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/*)
list(FILTER web_data_files EXCLUDE REGEX "^scores\\.|\\.new$|^FONT-LICENSE\\.txt$|\\.log$")
set(web_data_stage ${CMAKE_BINARY_DIR}/web-data)
file(REMOVE_RECURSE ${web_data_stage})
foreach(f ${web_data_files})
  configure_file(${CMAKE_SOURCE_DIR}/data/${f} ${web_data_stage}/data/${f} COPYONLY)
endforeach()

function(brimzo_web_game target)
  target_link_options(${target} PRIVATE ${BRIMZO_WEB_LINK_OPTIONS}
    --preload-file ${web_data_stage}/data@/data
    # The map of the wasm's functions, read by the test that no SDL function is JavaScript's.
    --emit-symbol-map)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
endfunction()

# --- The tests that run in a page -------------------------------------------------------------
# The test programs that need no process, window or platform file system, compiled to
# WebAssembly and run in Chromium by tests/web/unit.test.mjs, from build-web/web-unit/: each
# program's .js and .wasm, one data package of the shipped data/ for all of them, the runner page
# unit.html and unit-tests.json, the list of programs and of the cases left out, with reasons.
# The data package holds data/ at /source/data, the source folder the tests are given.
set(BRIMZO_WEB_TEST_SOURCE_DIR /source)
set(BRIMZO_WEB_UNIT_DIR ${CMAKE_BINARY_DIR}/web-unit)

# The programs built for the page. Every other program in tests/ is left out with its reason.
set(BRIMZO_WEB_TESTS
  app_states_test game_alea_test game_board_files_test game_chemins_test game_fuzz_test
  game_geometrie_test game_plateau_test hostile_files_test integrity_test log_test
  score_file_faults_test score_file_test)
set(BRIMZO_WEB_LEFT_OUT_PROGRAMS
  "event_storm_test|the whole program on a window, fed events"
  "front_screens_test|the screens drawn on the program's window"
  "game_flow_test|a whole game played on the program's window"
  "hi_scores_test|the table screen on the program's window"
  "jeu_test|the game screen drawn on the program's window, and its sound"
  "media_test|pictures, fonts and sound opened on the program's window"
  "pictures_test|the pictures loaded on the program's window"
  "process_test|the game run as a child process"
  "score_file_crash_test|power cuts simulated under the desktop's file calls, compared with kills of child processes"
  "sdl_runtime_test|which SDL 1.2 runtime a Linux process loads"
  "shared_table_test|games run as many processes on one table"
  "soak_test|games run as child processes for minutes")
# Those linked with asyncify (brimzo_web_test).
set(BRIMZO_WEB_ASYNCIFY_TESTS app_states_test hostile_files_test log_test score_file_faults_test
  score_file_test score_fs_web_test)
# The programs of tests/web/, for the page only.
set(BRIMZO_WEB_ONLY_TESTS score_fs_web_test)
# The programs run in a page without IndexedDB, where the score file lives in the page's memory
# through the POSIX operations, with the reason.
set(BRIMZO_WEB_WITHOUT_INDEXEDDB
  "score_file_faults_test|faults made in the file calls of the in-memory store, the one a browser without IndexedDB gets"
  "hostile_files_test|hostile files planted with the file system's own calls (sizes, sparse files), in the in-memory store")
# The cases of those programs left out, as regular expressions over the tests' full names.
set(BRIMZO_WEB_LEFT_OUT_CASES
  "^HostileFiles[.]EveryAssetMissingInTurnEndsWithStatusOneAndItsNumber$|the game run as a child process"
  "^ScoreFile/KilledSave[.]|a child process killed at each step of the save"
  "^ScoreFile/KilledInPlace[.]|child processes killed at every call of the save"
  "^KilledAtRandom[.]|child processes killed at random moments of the save"
  "^ScoreFile/FaultAtEveryCall[.].*/links_|symbolic links, which a page's storage never holds"
  "^ScoreFile/LinkedFiles[.]|symbolic links, which a page's storage never holds"
  "^ScoreFile[.]LinksPlantedAtTheTemporaryNamesAreNotFollowed$|symbolic links, which a page's storage never holds"
  "^ScoreFile[.]DirectoryThatRefusesNewFilesIsWrittenInPlace$|POSIX owners and modes, and a child process of another user"
  "^ScoreFile/FailedSave[.]|faults made in file calls, which IndexedDB does not make (tests/web/score_fs_web_test.cpp fails its transactions)"
  "^ScoreFile[.]FolderThatRefusesNewFilesThroughTheSeamIsWrittenInPlace$|a folder that refuses new files, which IndexedDB does not have"
  "^ScoreFile[.]FailedCreationOfTheDefaultFileIsLogged$|a folder in the way of a file, which IndexedDB does not have"
  "^ScoreFile[.]ReadOnlyFilesAreLeftAsTheyAre$|read-only files, which IndexedDB does not have")

# Appends to the JSON text in `out` the array `key` of the "FIRST|reason" entries, each as
# {"FIELD": FIRST, "reason": reason}.
function(brimzo_web_json_entries out key field entries)
  set(json "${${out}}")
  string(APPEND json "\n  ],\n  \"${key}\": [")
  set(sep "\n")
  foreach(entry ${entries})
    string(REGEX MATCH "^([^|]*)[|](.*)$" ignored "${entry}")
    string(APPEND json "${sep}    {\"${field}\": \"${CMAKE_MATCH_1}\", \"reason\": \"${CMAKE_MATCH_2}\"}")
    set(sep ",\n")
  endforeach()
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

function(brimzo_web_gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # One thread in the page.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
  endif()
  # The programs' main ends with exit() (tests/web/gtest_main.cpp).
  add_library(brimzo_web_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/web/gtest_main.cpp)
  target_link_libraries(brimzo_web_gtest_main PUBLIC GTest::gtest)
  set(BRIMZO_GTEST_MAIN brimzo_web_gtest_main PARENT_SCOPE)
  add_custom_target(web_unit ALL)

  # The data package, loaded by the runner page before the program.
  set(staged ${web_data_files})
  list(TRANSFORM staged PREPEND ${web_data_stage}/data/)
  add_custom_command(OUTPUT ${BRIMZO_WEB_UNIT_DIR}/unit-data.data ${BRIMZO_WEB_UNIT_DIR}/unit-data.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRIMZO_WEB_UNIT_DIR}
    COMMAND ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager ${BRIMZO_WEB_UNIT_DIR}/unit-data.data
      --preload ${web_data_stage}/data@${BRIMZO_WEB_TEST_SOURCE_DIR}/data
      --js-output=${BRIMZO_WEB_UNIT_DIR}/unit-data.js
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/web.cmake ${staged}
    COMMENT "The data package of the web tests")
  add_custom_target(web_unit_data
    DEPENDS ${BRIMZO_WEB_UNIT_DIR}/unit-data.data ${BRIMZO_WEB_UNIT_DIR}/unit-data.js)
  add_dependencies(web_unit web_unit_data)
  configure_file(${CMAKE_SOURCE_DIR}/tests/web/unit.html ${BRIMZO_WEB_UNIT_DIR}/unit.html COPYONLY)

  # The list the runner reads.
  set(json "{\n  \"programs\": [")
  set(sep "")
  foreach(name ${BRIMZO_WEB_TESTS} ${BRIMZO_WEB_ONLY_TESTS})
    string(APPEND json "${sep}\"${name}\"")
    set(sep ", ")
  endforeach()
  string(APPEND json "],\n  \"leftOutPrograms\": [")
  set(sep "\n")
  file(GLOB all_tests RELATIVE ${CMAKE_SOURCE_DIR}/tests CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
  foreach(file ${all_tests})
    string(REGEX REPLACE "[.]cpp$" "" name ${file})
    if(name IN_LIST BRIMZO_WEB_TESTS)
      continue()
    endif()
    set(reason "")
    foreach(entry ${BRIMZO_WEB_LEFT_OUT_PROGRAMS})
      string(REGEX MATCH "^([^|]*)[|](.*)$" ignored "${entry}")
      if(CMAKE_MATCH_1 STREQUAL name)
        set(reason "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(reason STREQUAL "")
      message(FATAL_ERROR "tests/${file}: neither in BRIMZO_WEB_TESTS nor given a reason in "
        "BRIMZO_WEB_LEFT_OUT_PROGRAMS (cmake/web.cmake)")
    endif()
    string(APPEND json "${sep}    {\"program\": \"${name}\", \"reason\": \"${reason}\"}")
    set(sep ",\n")
  endforeach()
  brimzo_web_json_entries(json withoutIndexedDB program "${BRIMZO_WEB_WITHOUT_INDEXEDDB}")
  brimzo_web_json_entries(json leftOutCases pattern "${BRIMZO_WEB_LEFT_OUT_CASES}")
  string(APPEND json "\n  ]\n}\n")
  file(WRITE ${BRIMZO_WEB_UNIT_DIR}/unit-tests.json "${json}")
endfunction()

# The programs of tests/web/ (BRIMZO_WEB_ONLY_TESTS), linked like the others.
function(brimzo_web_only_tests)
  foreach(name ${BRIMZO_WEB_ONLY_TESTS})
    add_executable(${name} ${CMAKE_SOURCE_DIR}/tests/web/${name}.cpp)
    target_link_libraries(${name} PRIVATE brimzo_test_helpers brimzo_test_support
      ${BRIMZO_GTEST_MAIN})
    target_precompile_headers(${name} REUSE_FROM brimzo_test_support)
    brimzo_web_test(${name})
  endforeach()
  # The score file's load and record_result driven by the browser tests (tests/web/store.html).
  add_executable(score_store_probe ${CMAKE_SOURCE_DIR}/tests/web/score_store_probe.cpp)
  target_link_libraries(score_store_probe PRIVATE brimzo_rules)
  target_link_options(score_store_probe PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sENVIRONMENT=web
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$stringToUTF8\",\"$UTF8ToString\"]")
  set_target_properties(score_store_probe PROPERTIES SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY ${BRIMZO_WEB_UNIT_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/tests/web/store.html ${BRIMZO_WEB_UNIT_DIR}/store.html COPYONLY)
  add_dependencies(web_unit score_store_probe)
endfunction()

# True in `result` when the test program `name` is built for the page.
function(brimzo_web_builds_test name result)
  if(name IN_LIST BRIMZO_WEB_TESTS)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(brimzo_web_test target)
  # Those that reach the score file (which awaits IndexedDB) or SDL's timer (which sleeps) are
  # linked with asyncify, like the game; the others are not, which keeps them several times
  # faster. The runtime exits with main, so that the page learns the program's status.
  if(target IN_LIST BRIMZO_WEB_ASYNCIFY_TESTS)
    target_link_options(${target} PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536)
  endif()
  target_link_options(${target} PRIVATE -sAUTO_JS_LIBRARIES=0 -lGL -lEGL -lhtml5
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\",\"$UTF8ToString\"]"
    -sALLOW_MEMORY_GROWTH=1 -sSTACK_SIZE=4194304 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
    -sENVIRONMENT=web)
  set_target_properties(${target} PROPERTIES SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY ${BRIMZO_WEB_UNIT_DIR})
  add_dependencies(web_unit ${target})
endfunction()

# The web benchmarks' programs (bench/web/, tools/web.sh --bench), each linked like the game with
# the same data package, and each written into a folder of its own as brimzo.js, brimzo.wasm and
# brimzo.data, so that tools/web/make_page.py makes its page as it makes the game's:
# - bench-floor/: the floor page's program, the desktop's bare window program (same start-up of
#   the libraries and video mode as the game, the intro picture blitted, flips);
# - bench-session/: the session played through the real screens without pacing
#   (bench/web/session_bench.cpp), its flips timed through the linker's wrap of SDL_Flip, its
#   pointer moved through the browser's mouse events by the wrap of SDL_WarpMouse.
option(BRIMZO_WEB_BENCH "Build the web benchmarks' programs" OFF)
function(brimzo_web_bench)
  add_executable(web_floor ${CMAKE_SOURCE_DIR}/bench/bare_window.cpp)
  target_link_libraries(web_floor PRIVATE PkgConfig::SDL)
  add_executable(web_session_bench ${CMAKE_SOURCE_DIR}/bench/web/session_bench.cpp
    ${CMAKE_SOURCE_DIR}/bench/session_driver.cpp ${CMAKE_SOURCE_DIR}/tests/support/test_env.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/app_harness.cpp ${BRIMZO_TEST_SYSTEM})
  target_include_directories(web_session_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/bench)
  # The data package's files are at /data: the test environment copies them from there.
  target_compile_definitions(web_session_bench PRIVATE BRIMZO_SOURCE_DIR="/")
  target_link_libraries(web_session_bench PRIVATE brimzo_game)
  target_link_options(web_session_bench PRIVATE -Wl,--wrap=SDL_Flip -Wl,--wrap=SDL_WarpMouse)
  foreach(target web_floor web_session_bench)
    brimzo_web_game(${target})
  endforeach()
  set_target_properties(web_floor PROPERTIES OUTPUT_NAME brimzo
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-floor)
  set_target_properties(web_session_bench PROPERTIES OUTPUT_NAME brimzo
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-session)
endfunction()
