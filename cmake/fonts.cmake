# halvoro_fonts: the font files compiled into the program. Each file is pulled into one assembler
# source with .incbin (no generated C arrays to compile), giving the symbols
# halvoro_font_<name> and halvoro_font_<name>_size (a 64-bit byte count).
enable_language(ASM)

set(HALVORO_FONTSOURCE ${CMAKE_SOURCE_DIR}/node_modules/@fontsource)
set(HALVORO_FONT_FILES
  ubuntu_latin_400        ${HALVORO_FONTSOURCE}/ubuntu/files/ubuntu-latin-400-normal.woff2
  noto_hebrew_hebrew_400  ${HALVORO_FONTSOURCE}/noto-sans-hebrew/files/noto-sans-hebrew-hebrew-400-normal.woff2
  noto_hebrew_latin_400   ${HALVORO_FONTSOURCE}/noto-sans-hebrew/files/noto-sans-hebrew-latin-400-normal.woff2
  david_libre_hebrew_400  ${HALVORO_FONTSOURCE}/david-libre/files/david-libre-hebrew-400-normal.woff2
  david_libre_latin_400   ${HALVORO_FONTSOURCE}/david-libre/files/david-libre-latin-400-normal.woff2
  david_libre_hebrew_700  ${HALVORO_FONTSOURCE}/david-libre/files/david-libre-hebrew-700-normal.woff2
  david_libre_latin_700   ${HALVORO_FONTSOURCE}/david-libre/files/david-libre-latin-700-normal.woff2
  noto_emoji_7_400        ${HALVORO_FONTSOURCE}/noto-emoji/files/noto-emoji-7-400-normal.woff2
  hack_regular            /usr/share/fonts/truetype/hack/Hack-Regular.ttf)

set(asm "")
set(deps "")
list(LENGTH HALVORO_FONT_FILES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET HALVORO_FONT_FILES ${i} name)
  list(GET HALVORO_FONT_FILES ${j} file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "font file ${file} is missing: run scripts/setup")
  endif()
  list(APPEND deps ${file})
  string(APPEND asm
    "  .section .rodata.halvoro_font_${name},\"a\",@progbits\n"
    "  .global halvoro_font_${name}\n  .global halvoro_font_${name}_size\n"
    "  .balign 16\nhalvoro_font_${name}:\n  .incbin \"${file}\"\nhalvoro_font_${name}_end:\n"
    "  .balign 8\nhalvoro_font_${name}_size:\n  .quad halvoro_font_${name}_end - halvoro_font_${name}\n")
endforeach()
string(APPEND asm "  .section .note.GNU-stack,\"\",@progbits\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/halvoro_fonts.S CONTENT "${asm}")

add_library(halvoro_fonts STATIC ${CMAKE_BINARY_DIR}/generated/halvoro_fonts.S)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/halvoro_fonts.S PROPERTIES OBJECT_DEPENDS "${deps}")
