# The Windows programs, built by the native build through the MinGW-w64 toolchain as builds of
# their own: install.exe (the Windows installer stub) and mkinstall.exe in windows/ of the build
# folder, with the toolchain's win32 threads flavour, which keeps the winpthread library (a tenth
# of the stub) out of them; the tests that run under Wine in windows-tests/, with the posix
# flavour, whose std::mutex GoogleTest needs. install.exe is copied beside mkinstall, where
# `mkinstall build --target windows` takes it from.
include(ExternalProject)

set(WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
set(WINDOWS_CMAKE_ARGS
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  -DCMAKE_BUILD_TYPE=MinSizeRel
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${WINDOWS_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS ${WINDOWS_CMAKE_ARGS} -DMINGW_THREADS=win32 -DINSTALL_TESTS=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${WINDOWS_BINARY_DIR}/src/app/install.exe)
if(INSTALL_TESTS)
  ExternalProject_Add(windows_tests
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/windows-tests
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS ${WINDOWS_CMAKE_ARGS} -DMINGW_THREADS=posix -DINSTALL_TESTS=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target unit_tests win32_tests record_start hold_file
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
endif()

set(WINDOWS_STUB ${CMAKE_BINARY_DIR}/src/install.exe)
add_custom_command(OUTPUT ${WINDOWS_STUB}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WINDOWS_BINARY_DIR}/src/app/install.exe
          ${WINDOWS_STUB}
  DEPENDS windows ${WINDOWS_BINARY_DIR}/src/app/install.exe
  COMMENT "Placing install.exe beside mkinstall")
add_custom_target(windows_stub ALL DEPENDS ${WINDOWS_STUB})

# The Windows demo installer, the Linux demo's script and payload on install.exe: `ninja demo_windows`.
set(WINDOWS_DEMO ${CMAKE_BINARY_DIR}/demo-setup.exe)
file(GLOB_RECURSE WINDOWS_DEMO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/demo/*)
add_custom_command(OUTPUT ${WINDOWS_DEMO}
  COMMAND mkinstall build --target windows -o ${WINDOWS_DEMO}
          ${PROJECT_SOURCE_DIR}/examples/demo/demo.rules.cfg.ini
  DEPENDS mkinstall ${WINDOWS_STUB} ${WINDOWS_DEMO_FILES}
  COMMENT "Packing the Windows demo installer")
add_custom_target(demo_windows ALL DEPENDS ${WINDOWS_DEMO})
