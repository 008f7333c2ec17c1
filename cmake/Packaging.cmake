# The Debian package, made by CPack from the install rules: cpack -G DEB in a build configured with
# PICTILE_PACKAGE=ON and CMAKE_INSTALL_PREFIX=/usr (./build.sh package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Pictile developers <developers@pictile.example.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # pictile_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pictile.example.com/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture puzzle: put a picture back together")
# Lines of the description stay within 80 columns, as Debian asks.
set(CPACK_PACKAGE_DESCRIPTION
    "Pictile cuts a picture into a grid of equal pieces, from 3 x 3 to 20 x 20,
and deals them at random. Swap two pieces at a time until the picture is whole
again; the game counts your swaps. Play on the built-in picture or on a JPEG or
BMP photo of your own, with an overlay that frames the pieces already in place
and an example window that shows the whole picture.")
# The libraries the program links come from dpkg-shlibdeps. Beside them: the fonts its windows are drawn
# in, and xdg-open, through which the read-me and the web page reach the desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# cpack installs what the package needs without building every tool and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
