# The general libraries, all from Debian 12 packages (see .ci/run for the package names).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_package(Protobuf REQUIRED)
if(KELTO_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# Asio is header-only; its standalone form needs no Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kelto_asio INTERFACE)
target_include_directories(kelto_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# One allocation scheme in every translation unit: which one Asio picks otherwise depends on
# whether a standard header came before its own, and mixing them frees with the wrong call.
target_compile_definitions(kelto_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC
  # Asio 1.22 looks for <experimental/coroutine> under clang; libstdc++ 12 has <coroutine>.
  $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1>)
target_link_libraries(kelto_asio INTERFACE Threads::Threads)
add_library(kelto::asio ALIAS kelto_asio)

find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(kelto_cli11 INTERFACE)
target_include_directories(kelto_cli11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})
add_library(kelto::cli11 ALIAS kelto_cli11)

# Pictures and QR codes (common/image, common/qr).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)  # tests make animations with it
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)

# CommonMark with the GFM extensions (libcmark-gfm-dev, libcmark-gfm-extensions-dev). The
# extensions library has no .pc file of its own. Plain libcmark must never join these in one
# binary: the two export dozens of the same symbols.
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
find_library(CMARK_GFM_EXTENSIONS_LIBRARY cmark-gfm-extensions REQUIRED)
add_library(kelto_cmark_gfm INTERFACE)
target_link_libraries(kelto_cmark_gfm INTERFACE ${CMARK_GFM_EXTENSIONS_LIBRARY} PkgConfig::CMARK_GFM)
add_library(kelto::cmark_gfm ALIAS kelto_cmark_gfm)

# The terminal presenter (platform/ui/terminal): wide-character ncurses (libncurses-dev).
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

# Calendar dates of the credential exchange (header-only; the time-zone part is not used).
find_package(date REQUIRED)
