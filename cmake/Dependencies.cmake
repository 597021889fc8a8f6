# Third-party libraries, all from Debian's packages (see scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(tinyxml2 REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(SQUISH IMPORTED_TARGET libsquish)
if(TARGET PkgConfig::SQUISH)
  # Debian's libsquish.pc has an empty prefix ("-I/include"); its header is in /usr/include.
  set_property(TARGET PkgConfig::SQUISH PROPERTY INTERFACE_INCLUDE_DIRECTORIES "")
endif()
find_package(astcenc REQUIRED)  # ARM astc-encoder: test data and the benchmark reference for our ASTC decoder
find_package(Boost 1.74 REQUIRED COMPONENTS regex)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui stc adv html xml core base net)
# An imported target keeps wxWidgets' headers out of our warnings (they are system headers).
add_library(dravik_wx INTERFACE IMPORTED GLOBAL)
set_target_properties(dravik_wx PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${wxWidgets_INCLUDE_DIRS}"
  INTERFACE_COMPILE_DEFINITIONS "${wxWidgets_DEFINITIONS}"
  INTERFACE_LINK_LIBRARIES "${wxWidgets_LIBRARIES}")
if(wxWidgets_CXX_FLAGS)
  separate_arguments(dravik_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  list(FILTER dravik_wx_flags EXCLUDE REGEX "^-I")
  set_property(TARGET dravik_wx PROPERTY INTERFACE_COMPILE_OPTIONS ${dravik_wx_flags})
endif()

# wxWidgets' base library alone (events, strings; no windows, no display) for the headless
# libraries that deliver the program's events.
find_library(DRAVIK_WX_BASE_LIBRARY NAMES wx_baseu-3.2 REQUIRED)
add_library(dravik_wxbase INTERFACE IMPORTED GLOBAL)
set_target_properties(dravik_wxbase PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${wxWidgets_INCLUDE_DIRS}"
  INTERFACE_COMPILE_DEFINITIONS "${wxWidgets_DEFINITIONS}"
  INTERFACE_LINK_LIBRARIES "${DRAVIK_WX_BASE_LIBRARY}")
if(wxWidgets_CXX_FLAGS)
  set_property(TARGET dravik_wxbase PROPERTY INTERFACE_COMPILE_OPTIONS ${dravik_wx_flags})
endif()

if(NOT DRAVIK_FUZZ)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  include(GoogleTest)
endif()

# Breakpad (client and processor), built from fetched source.
include(Breakpad)
