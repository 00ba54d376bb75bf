# halvoro_fonts: the font files compiled into the program (filled in by the board kit).
add_library(halvoro_fonts INTERFACE)
