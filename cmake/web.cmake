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
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]"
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
