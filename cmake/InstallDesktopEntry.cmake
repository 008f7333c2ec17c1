# Run by cmake --install (and so by CPack): writes the menu entry with the absolute path of the program as
# it is installed, which only the install knows (cmake --install --prefix may differ from the configured
# prefix, and a menu entry cannot count on the program's folder being on PATH).
# In: pictile_desktop_template, pictile_desktop_program (absolute, as the installed system sees it),
#     pictile_desktop_dir (relative to the prefix).

set(exec "${pictile_desktop_program}")
# The desktop entry rules: a path with reserved characters is quoted, with ", `, $ and \ escaped inside
# the quotes; the value itself escapes \ once more; % stands for a field code unless doubled.
if(exec MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")

set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${pictile_desktop_dir}/pictile.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${pictile_desktop_template}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
