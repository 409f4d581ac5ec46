# The image decoders of the picture display: libjpeg-turbo, libpng (with zlib), libtiff, giflib,
# libheif (HEIF/HEIC through libde265, AVIF through dav1d) and libwebp (with its demux library).
# Natively they are Debian's -dev packages. For Windows they are built from Debian's source trees
# (scripts/setup unpacks them into /usr/src) with the same toolchain, as static libraries
# only: no shared libraries, tools, tests or documentation, and no SIMD (the display decodes JPEGs
# at 1/8 scale, where the inverse DCT is next to nothing; the entropy decoding is plain C anyway).
# HEVC and AV1 are another matter: a 12 MP HEIC has no reduced decode, so libde265 keeps its SSE
# code and dav1d its assembly.
# Each is offered as an interface target: guisla_jpeg, guisla_png, guisla_tiff, guisla_gif,
# guisla_heif, guisla_webp.
add_library(guisla_jpeg INTERFACE)
add_library(guisla_png INTERFACE)
add_library(guisla_tiff INTERFACE)
add_library(guisla_gif INTERFACE)
add_library(guisla_heif INTERFACE)
add_library(guisla_webp INTERFACE)

if(NOT WIN32)
    find_package(JPEG REQUIRED)
    find_package(PNG REQUIRED)
    find_package(TIFF REQUIRED)
    find_package(GIF REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(GUISLA_HEIF REQUIRED IMPORTED_TARGET libheif)
    pkg_check_modules(GUISLA_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
    target_link_libraries(guisla_jpeg INTERFACE JPEG::JPEG)
    target_link_libraries(guisla_png INTERFACE PNG::PNG)
    target_link_libraries(guisla_tiff INTERFACE TIFF::TIFF)
    target_link_libraries(guisla_gif INTERFACE GIF::GIF)
    target_link_libraries(guisla_heif INTERFACE PkgConfig::GUISLA_HEIF)
    target_link_libraries(guisla_webp INTERFACE PkgConfig::GUISLA_WEBP)
    return()
endif()

include(ExternalProject)
# Debian's source trees as scripts/setup unpacks them into /usr/src (the newest of each, holding
# the file named by the optional third argument; by default its CMakeLists.txt).
function(guisla_source_tree variable pattern)
    file(GLOB trees LIST_DIRECTORIES true /usr/src/${pattern})
    set(found "")
    if(trees)
        list(SORT trees)
        list(POP_BACK trees found)
    endif()
    set(marker CMakeLists.txt)
    if(ARGC GREATER 2)
        set(marker ${ARGV2})
    endif()
    if(NOT EXISTS "${found}/${marker}")
        message(FATAL_ERROR "/usr/src/${pattern} not found: run scripts/setup")
    endif()
    set(${variable} "${found}" PARENT_SCOPE)
endfunction()
guisla_source_tree(GUISLA_JPEG_SOURCE_DIR "libjpeg-turbo-*")
guisla_source_tree(GUISLA_PNG_SOURCE_DIR "libpng1.6-*")
guisla_source_tree(GUISLA_TIFF_SOURCE_DIR "tiff-*")
set(jpeg_source ${GUISLA_JPEG_SOURCE_DIR})
set(png_source ${GUISLA_PNG_SOURCE_DIR})
set(tiff_source ${GUISLA_TIFF_SOURCE_DIR})

set(deps_prefix ${CMAKE_BINARY_DIR}/image-libraries)
# Each library is built, with its own step stamps, in folders named after its Debian package and
# version (as in its debian/changelog, without epoch), so that another version is built afresh
# instead of failing on, or being taken for, the build of the old one: a newer tree unpacked
# beside the old one, or a security update of the same upstream version unpacked in its place.
function(guisla_tree_key variable source)
    get_filename_component(key ${source} NAME)
    if(EXISTS ${source}/debian/changelog)
        file(STRINGS ${source}/debian/changelog top LIMIT_COUNT 1)
        if(top MATCHES "^([^ ]+) \\(([0-9]+:)?([^)]+)\\)")
            set(key "${CMAKE_MATCH_1}_${CMAKE_MATCH_3}")
        endif()
    endif()
    set(${variable} ${key} PARENT_SCOPE)
endfunction()
guisla_tree_key(jpeg_tree ${jpeg_source})
guisla_tree_key(png_tree ${png_source})
guisla_tree_key(tiff_tree ${tiff_source})
set(deps_args
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${deps_prefix}
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
    -DBUILD_SHARED_LIBS=OFF)
# The command that builds one target of a library, run in its build folder. Under make it is a
# recursive make, which shares the job slots of `-jN` (behind `cmake --build` the inner make gets
# none and builds one file at a time); other generators drive theirs with `cmake --build`.
if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(deps_build $(MAKE))
else()
    set(deps_build ${CMAKE_COMMAND} --build . --config Release --target)
endif()
find_library(GUISLA_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(GUISLA_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)

# Only the static library target is built and its headers copied; `install` would build the tools.
ExternalProject_Add(jpeg_build
    SOURCE_DIR ${jpeg_source}
    BINARY_DIR ${deps_prefix}/${jpeg_tree}-build
    STAMP_DIR ${deps_prefix}/${jpeg_tree}-stamp
    CMAKE_ARGS ${deps_args} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
        -DWITH_ARITH_ENC=OFF -DWITH_JAVA=OFF
    BUILD_COMMAND ${deps_build} jpeg-static
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/jconfig.h ${jpeg_source}/jpeglib.h ${jpeg_source}/jmorecfg.h
        ${jpeg_source}/jerror.h ${deps_prefix}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a ${deps_prefix}/lib
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libjpeg.a)

ExternalProject_Add(png_build
    SOURCE_DIR ${png_source}
    BINARY_DIR ${deps_prefix}/${png_tree}-build
    STAMP_DIR ${deps_prefix}/${png_tree}-stamp
    CMAKE_ARGS ${deps_args} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
        -DPNG_BUILD_ZLIB=OFF -DZLIB_LIBRARY=${GUISLA_MINGW_ZLIB} -DZLIB_INCLUDE_DIR=${GUISLA_MINGW_ZLIB_INCLUDE}
        -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
    BUILD_COMMAND ${deps_build} png_static
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/pnglibconf.h ${png_source}/png.h ${png_source}/pngconf.h
        ${deps_prefix}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libpng16.a ${deps_prefix}/lib/libpng.a
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libpng.a)

ExternalProject_Add(tiff_build
    SOURCE_DIR ${tiff_source}
    BINARY_DIR ${deps_prefix}/${tiff_tree}-build
    STAMP_DIR ${deps_prefix}/${tiff_tree}-stamp
    CMAKE_ARGS ${deps_args} -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
        -Dtiff-opengl=OFF -Dcxx=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF
        -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Dzlib=ON
        -DZLIB_LIBRARY=${GUISLA_MINGW_ZLIB} -DZLIB_INCLUDE_DIR=${GUISLA_MINGW_ZLIB_INCLUDE}
    BUILD_COMMAND ${deps_build} tiff
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${tiff_source}/libtiff/tiff.h ${tiff_source}/libtiff/tiffio.h
        ${tiff_source}/libtiff/tiffvers.h <BINARY_DIR>/libtiff/tiffconf.h ${deps_prefix}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libtiff/libtiff.a ${deps_prefix}/lib
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libtiff.a)

file(MAKE_DIRECTORY ${deps_prefix}/include)
add_dependencies(guisla_jpeg jpeg_build)
add_dependencies(guisla_png png_build)
add_dependencies(guisla_tiff tiff_build)
target_include_directories(guisla_jpeg INTERFACE ${deps_prefix}/include)
target_include_directories(guisla_png INTERFACE ${deps_prefix}/include ${GUISLA_MINGW_ZLIB_INCLUDE})
target_include_directories(guisla_tiff INTERFACE ${deps_prefix}/include)
target_link_libraries(guisla_jpeg INTERFACE ${deps_prefix}/lib/libjpeg.a)
target_link_libraries(guisla_png INTERFACE ${deps_prefix}/lib/libpng.a ${GUISLA_MINGW_ZLIB})
target_link_libraries(guisla_tiff INTERFACE ${deps_prefix}/lib/libtiff.a ${GUISLA_MINGW_ZLIB})

# giflib has no CMake build of its own: its library is six C files, compiled here.
guisla_source_tree(GUISLA_GIF_SOURCE_DIR "giflib-*" dgif_lib.c)
add_library(guisla_giflib STATIC EXCLUDE_FROM_ALL)
foreach(name dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray)
    target_sources(guisla_giflib PRIVATE ${GUISLA_GIF_SOURCE_DIR}/${name}.c)
endforeach()
target_include_directories(guisla_giflib PUBLIC ${GUISLA_GIF_SOURCE_DIR})
target_link_libraries(guisla_gif INTERFACE guisla_giflib)

# libheif with its decoders built in (no plugin loading): libde265 for HEVC, dav1d for AV1. No
# encoders (x265, aom, rav1e, SVT-AV1), examples, tests or gdk-pixbuf loader.
guisla_source_tree(GUISLA_DE265_SOURCE_DIR "libde265-*")
guisla_source_tree(GUISLA_DAV1D_SOURCE_DIR "dav1d-*" meson.build)
guisla_source_tree(GUISLA_HEIF_SOURCE_DIR "libheif-*")
set(de265_source ${GUISLA_DE265_SOURCE_DIR})
set(dav1d_source ${GUISLA_DAV1D_SOURCE_DIR})
set(heif_source ${GUISLA_HEIF_SOURCE_DIR})
guisla_tree_key(de265_tree ${de265_source})
guisla_tree_key(dav1d_tree ${dav1d_source})
guisla_tree_key(heif_tree ${heif_source})

# The library alone: dec265 is its sample player, and the encoder's objects go into the library
# whatever the options say (libheif does not use them). It is built from a copy of Debian's tree
# with one patch of ours: its Windows locks become slim reader/writer locks and condition
# variables, which take no system call while uncontended. With the kernel mutexes and events it
# has, every lock under Wine is a round trip to the server: a 12 MP HEIC took 7 s instead of 0.6 s.
find_program(GUISLA_PATCH patch REQUIRED)
set(de265_patch ${CMAKE_SOURCE_DIR}/cmake/patches/libde265-slim-locks.patch)
ExternalProject_Add(de265_build
    SOURCE_DIR ${deps_prefix}/${de265_tree}-source
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E rm -rf <SOURCE_DIR>
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${de265_source} <SOURCE_DIR>
    PATCH_COMMAND ${GUISLA_PATCH} -p1 -N -d <SOURCE_DIR> -i ${de265_patch}
    BINARY_DIR ${deps_prefix}/${de265_tree}-build
    STAMP_DIR ${deps_prefix}/${de265_tree}-stamp
    CMAKE_ARGS ${deps_args} -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
    BUILD_COMMAND ${deps_build} de265
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include/libde265 ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/libde265/de265.h <SOURCE_DIR>/libde265/en265.h
        <BINARY_DIR>/libde265/de265-version.h ${deps_prefix}/include/libde265
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libde265/libde265.a ${deps_prefix}/lib
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libde265.a)
ExternalProject_Add_StepDependencies(de265_build download ${de265_patch})

# dav1d builds with Meson only. Cross-compiling, Meson takes the compilers from a cross file,
# written here from this build's toolchain. Its x86 assembly is NASM's, which writes win64 objects
# as well as ELF ones: it is kept (AV1 decoding in plain C is several times slower). Both bit
# depths, 8 and 16 (10- and 12-bit AVIF).
find_program(GUISLA_MESON meson REQUIRED)
find_program(GUISLA_NINJA ninja REQUIRED)
find_program(GUISLA_NASM nasm REQUIRED)
set(dav1d_setup_args --buildtype=release --default-library=static -Denable_asm=true -Denable_tools=false
    -Denable_tests=false -Denable_examples=false -Denable_docs=false -Dxxhash_muxer=disabled)
if(CMAKE_CROSSCOMPILING)
    set(dav1d_cross_file ${deps_prefix}/meson-cross-${CMAKE_SYSTEM_PROCESSOR}-windows.ini)
    file(CONFIGURE OUTPUT ${dav1d_cross_file} CONTENT "[binaries]
c = '${CMAKE_C_COMPILER}'
cpp = '${CMAKE_CXX_COMPILER}'
ar = '${CMAKE_AR}'
strip = '${CMAKE_STRIP}'
nasm = '${GUISLA_NASM}'

[host_machine]
system = 'windows'
cpu_family = '${CMAKE_SYSTEM_PROCESSOR}'
cpu = '${CMAKE_SYSTEM_PROCESSOR}'
endian = 'little'
")
    list(APPEND dav1d_setup_args --cross-file ${dav1d_cross_file})
endif()
# Meson will not set up a build folder twice: when the options or the cross file change, its
# folder (inside the step's own, where each command starts) is set up anew from nothing.
ExternalProject_Add(dav1d_build
    SOURCE_DIR ${dav1d_source}
    BINARY_DIR ${deps_prefix}/${dav1d_tree}-build
    STAMP_DIR ${deps_prefix}/${dav1d_tree}-stamp
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E rm -rf <BINARY_DIR>/meson
    COMMAND ${GUISLA_MESON} setup ${dav1d_setup_args} <BINARY_DIR>/meson <SOURCE_DIR>
    BUILD_COMMAND ${GUISLA_NINJA} -C <BINARY_DIR>/meson src/libdav1d.a
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include/dav1d ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${dav1d_source}/include/dav1d/common.h ${dav1d_source}/include/dav1d/data.h
        ${dav1d_source}/include/dav1d/dav1d.h ${dav1d_source}/include/dav1d/headers.h
        ${dav1d_source}/include/dav1d/picture.h <BINARY_DIR>/meson/include/dav1d/version.h ${deps_prefix}/include/dav1d
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/meson/src/libdav1d.a ${deps_prefix}/lib
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libdav1d.a)
if(CMAKE_CROSSCOMPILING)
    ExternalProject_Add_StepDependencies(dav1d_build configure ${dav1d_cross_file})
endif()

# libheif finds its decoders through these cache entries (its Find modules would otherwise ask
# pkg-config, which knows only the native libraries). LIBDE265_STATIC_BUILD keeps MSVC from
# declaring libde265's functions dllimport.
ExternalProject_Add(heif_build
    DEPENDS de265_build dav1d_build
    SOURCE_DIR ${heif_source}
    BINARY_DIR ${deps_prefix}/${heif_tree}-build
    STAMP_DIR ${deps_prefix}/${heif_tree}-stamp
    CMAKE_ARGS ${deps_args} -DCMAKE_CXX_FLAGS=-DLIBDE265_STATIC_BUILD -DENABLE_PLUGIN_LOADING=OFF
        -DWITH_EXAMPLES=OFF -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF
        -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF
        -DLIBDE265_INCLUDE_DIR=${deps_prefix}/include -DLIBDE265_LIBRARY=${deps_prefix}/lib/libde265.a
        -DDAV1D_INCLUDE_DIR=${deps_prefix}/include -DDAV1D_LIBRARY=${deps_prefix}/lib/libdav1d.a
    BUILD_COMMAND ${deps_build} heif
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include/libheif ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${heif_source}/libheif/heif.h ${heif_source}/libheif/heif_cxx.h
        <BINARY_DIR>/libheif/heif_version.h ${deps_prefix}/include/libheif
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libheif/libheif.a ${deps_prefix}/lib
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libheif.a)

add_dependencies(guisla_heif heif_build)
target_include_directories(guisla_heif INTERFACE ${deps_prefix}/include)
# The static libraries' headers would otherwise declare their functions dllimport under MSVC.
target_compile_definitions(guisla_heif INTERFACE LIBHEIF_STATIC_BUILD LIBDE265_STATIC_BUILD)
target_link_libraries(guisla_heif INTERFACE ${deps_prefix}/lib/libheif.a ${deps_prefix}/lib/libde265.a
    ${deps_prefix}/lib/libdav1d.a)

# libwebp: the library and its demux library (the first frame of an animated WebP); no tools,
# extras or mux library. libwebp's CMake puts its encoder into libwebp too.
guisla_source_tree(GUISLA_WEBP_SOURCE_DIR "libwebp-*")
set(webp_source ${GUISLA_WEBP_SOURCE_DIR})
guisla_tree_key(webp_tree ${webp_source})
ExternalProject_Add(webp_build
    SOURCE_DIR ${webp_source}
    BINARY_DIR ${deps_prefix}/${webp_tree}-build
    STAMP_DIR ${deps_prefix}/${webp_tree}-stamp
    CMAKE_ARGS ${deps_args} -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF
        -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF
    BUILD_COMMAND ${deps_build} webpdemux
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${deps_prefix}/include/webp ${deps_prefix}/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${webp_source}/src/webp/decode.h ${webp_source}/src/webp/demux.h
        ${webp_source}/src/webp/encode.h
        ${webp_source}/src/webp/mux_types.h ${webp_source}/src/webp/types.h ${deps_prefix}/include/webp
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libwebpdemux.a <BINARY_DIR>/libwebp.a ${deps_prefix}/lib
    BUILD_BYPRODUCTS ${deps_prefix}/lib/libwebpdemux.a ${deps_prefix}/lib/libwebp.a)

add_dependencies(guisla_webp webp_build)
target_include_directories(guisla_webp INTERFACE ${deps_prefix}/include)
target_link_libraries(guisla_webp INTERFACE ${deps_prefix}/lib/libwebpdemux.a ${deps_prefix}/lib/libwebp.a)
