# Compiler set-up shared by every component: ccache, warnings, sanitizers.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-O0)
endif()

# Any sanitizer build leaves PELLORA_SANITIZE true, so a component can ask `if(PELLORA_SANITIZE)`
# for what all of them share (shared libraries cannot be linked with --no-undefined: the
# sanitizer runtimes live in the programs).
if(PELLORA_SANITIZE STREQUAL "thread")
  set(PELLORA_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(PELLORA_SANITIZE)
  set(PELLORA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
if(PELLORA_SANITIZE)
  add_compile_options(${PELLORA_SANITIZER_FLAGS})
  add_link_options(${PELLORA_SANITIZER_FLAGS})
endif()

if(PELLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PELLORA_FUZZ needs clang")
  endif()
  if(PELLORA_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "PELLORA_FUZZ goes with the address sanitizer build, not with ThreadSanitizer")
  endif()
  # The library is instrumented for coverage; only the fuzz programs link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
