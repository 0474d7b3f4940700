# Compiler flags shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(KELTO_WERROR)
  add_compile_options(-Werror)
endif()

if(KELTO_SANITIZE)
  add_compile_options(-fsanitize=${KELTO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KELTO_SANITIZE})
  if(KELTO_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Asio's fences draw g++'s -Wtsan notice; the sanitizer still sees the atomics around them.
    add_compile_options(-Wno-tsan)
  endif()
endif()

if(KELTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELTO_FUZZ needs clang 19 (std::expected with libstdc++ 12): configure with -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19")
  endif()
  # Coverage instrumentation everywhere; the fuzzer runtime is linked into fuzz targets only.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Every include is spelled from the project root ("common/base/error.h"); generated headers
# are spelled the same way from the build tree.
include_directories(${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})

# clang against libstdc++ 12: see cmake/libstdcxx_under_clang.h.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "AppleClang")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/libstdcxx_under_clang.h>")
endif()
