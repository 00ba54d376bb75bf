# System libraries (Debian packages, installed by scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(date CONFIG REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

# libcurl: its header only. The HTTP client opens libcurl.so.4 by name at its first request
# (src/net/curl_api.cpp), so no program lists it, nor the libraries it pulls in, to be loaded at
# start-up.
find_package(CURL REQUIRED)
add_library(halvoro_curl_headers INTERFACE)
target_include_directories(halvoro_curl_headers SYSTEM INTERFACE ${CURL_INCLUDE_DIRS})

# Dear ImGui from the Debian package. Its static library uses FreeType (the font builder), stb and
# OpenGL; pkg-config knows only stb, so an imported target carries them all and every link line
# puts them after the library, as --as-needed requires.
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
add_library(imgui::imgui STATIC IMPORTED)
set_target_properties(imgui::imgui PROPERTIES
  IMPORTED_LOCATION ${IMGUI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES /usr/include/imgui
  INTERFACE_LINK_LIBRARIES "PkgConfig::FREETYPE;PkgConfig::STB;OpenGL::GL;m")

# Its OpenGL3 back end, compiled from the shipped sources.
set(IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(halvoro_imgui STATIC ${IMGUI_BACKENDS_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(halvoro_imgui SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends ${IMGUI_BACKENDS_DIR})
target_link_libraries(halvoro_imgui PUBLIC imgui::imgui OpenGL::GL ${CMAKE_DL_LIBS})
# The packaged GL loader fills its 54 entry points through a union member declared with 53 slots
# (inside the union, so harmless); the bounds check would abort on it.
target_compile_options(halvoro_imgui PRIVATE -w -fno-sanitize=bounds)

# Fonts from the npm packages, compiled into the program.
include(cmake/fonts.cmake)
