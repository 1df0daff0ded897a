# The Windows programs, built by the native build through the MinGW-w64 toolchain as builds of
# their own: install.exe (the Windows installer stub) and mkinstall.exe side by side in
# windows/src/ of the build folder, with the toolchain's win32 threads flavour, which keeps the
# winpthread library (a tenth of the stub) out of them; the tests that run under Wine in
# windows-tests/, with the posix flavour, whose std::mutex GoogleTest needs. install.exe is copied
# beside mkinstall, where `mkinstall build --target windows` takes it from.
include(ExternalProject)

# The build folders, spelled here only: the programs' build, the tests' build, and where
# install.exe is placed beside the native mkinstall.
set(WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
set(WINDOWS_PROGRAMS_DIR ${WINDOWS_BINARY_DIR}/src)
set(WINDOWS_TESTS_DIR ${CMAKE_BINARY_DIR}/windows-tests)
set(WINDOWS_STUB ${INSTALL_PROGRAMS_DIR}/install.exe)
# The programs are linked without the link time stamp, so that one commit always gives the same
# install.exe (and so the same setup.exe from the same payload), whichever build packed it. The
# flag goes in the build type's own linker flags: CMAKE_EXE_LINKER_FLAGS would replace the
# toolchain's static linking of the runtime.
set(WINDOWS_CMAKE_ARGS
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  -DCMAKE_BUILD_TYPE=MinSizeRel
  -DCMAKE_EXE_LINKER_FLAGS_MINSIZEREL=-Wl,--no-insert-timestamp
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
# A sub-build's own ninja knows nothing of the -j given to this one: the sub-builds run one at a
# time (the console pool) with INSTALL_WINDOWS_JOBS compilers each, so that `-j 2` plus a
# sub-build does not mean a compiler per processor on top.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(WINDOWS_JOBS_DEFAULT $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT WINDOWS_JOBS_DEFAULT QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(INSTALL_WINDOWS_JOBS ${WINDOWS_JOBS_DEFAULT} CACHE STRING
    "Compilers each Windows sub-build runs at once")
ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${WINDOWS_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS ${WINDOWS_CMAKE_ARGS} -DMINGW_THREADS=win32 -DINSTALL_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build . -j ${INSTALL_WINDOWS_JOBS}
  USES_TERMINAL_BUILD ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${WINDOWS_PROGRAMS_DIR}/install.exe ${WINDOWS_PROGRAMS_DIR}/mkinstall.exe
                   ${WINDOWS_BINARY_DIR}/examples/demo/windows/hello.exe)
if(INSTALL_TESTS)
  ExternalProject_Add(windows_tests
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${WINDOWS_TESTS_DIR}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS ${WINDOWS_CMAKE_ARGS} -DMINGW_THREADS=posix -DINSTALL_TESTS=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build . -j ${INSTALL_WINDOWS_JOBS}
                  --target unit_tests win32_tests record_start hold_file
    USES_TERMINAL_BUILD ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
endif()

add_custom_command(OUTPUT ${WINDOWS_STUB}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WINDOWS_PROGRAMS_DIR}/install.exe ${WINDOWS_STUB}
  DEPENDS windows ${WINDOWS_PROGRAMS_DIR}/install.exe
  COMMENT "Placing install.exe beside mkinstall")
add_custom_target(windows_stub ALL DEPENDS ${WINDOWS_STUB})

# The builder for Windows packagers: build/mkinstall-VERSION-windows-x64.zip with one folder of
# that name holding mkinstall.exe, install.exe beside it (where mkinstall.exe takes its stub from)
# and the guide. Its files carry a fixed time, so the same tree gives the same zip.
set(INSTALL_VERSION 1.0.0)
set(WINDOWS_ZIP_NAME mkinstall-${INSTALL_VERSION}-windows-x64)
set(WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${WINDOWS_ZIP_NAME}.zip)
set(WINDOWS_ZIP_ROOT ${CMAKE_BINARY_DIR}/windows-zip)
file(GLOB WINDOWS_ZIP_GUIDE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
add_custom_command(OUTPUT ${WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${WINDOWS_ZIP_ROOT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WINDOWS_ZIP_ROOT}/${WINDOWS_ZIP_NAME}/docs
  COMMAND ${CMAKE_COMMAND} -E copy ${WINDOWS_PROGRAMS_DIR}/mkinstall.exe ${WINDOWS_STUB}
          ${WINDOWS_ZIP_ROOT}/${WINDOWS_ZIP_NAME}/
  COMMAND ${CMAKE_COMMAND} -E copy ${WINDOWS_ZIP_GUIDE} ${WINDOWS_ZIP_ROOT}/${WINDOWS_ZIP_NAME}/docs/
  COMMAND ${CMAKE_COMMAND} -E chdir ${WINDOWS_ZIP_ROOT} ${CMAKE_COMMAND} -E tar cf
          ${WINDOWS_ZIP}.part --format=zip "--mtime=2000-01-01 00:00:00 UTC" ${WINDOWS_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E rename ${WINDOWS_ZIP}.part ${WINDOWS_ZIP}
  DEPENDS windows_stub ${WINDOWS_STUB} ${WINDOWS_PROGRAMS_DIR}/mkinstall.exe ${WINDOWS_ZIP_GUIDE}
  COMMENT "Packing ${WINDOWS_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${WINDOWS_ZIP})

# The Windows demo installer: the Linux demo's payload with hello.exe (built above) in place of
# hello.sh, which nothing on Windows runs, and the demo's Windows script, gathered in
# demo-windows/ and packed on install.exe: `ninja demo_windows`.
set(WINDOWS_DEMO ${CMAKE_BINARY_DIR}/demo-setup.exe)
set(WINDOWS_DEMO_DIR ${CMAKE_BINARY_DIR}/demo-windows)
set(WINDOWS_DEMO_HELLO ${WINDOWS_BINARY_DIR}/examples/demo/windows/hello.exe)
file(GLOB_RECURSE WINDOWS_DEMO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/demo/*)
add_custom_command(OUTPUT ${WINDOWS_DEMO}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${WINDOWS_DEMO_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/examples/demo/payload
          ${WINDOWS_DEMO_DIR}/payload
  COMMAND ${CMAKE_COMMAND} -E rm ${WINDOWS_DEMO_DIR}/payload/bin/hello.sh
  COMMAND ${CMAKE_COMMAND} -E copy ${WINDOWS_DEMO_HELLO} ${WINDOWS_DEMO_DIR}/payload/bin/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/demo/demo-windows.rules.cfg.ini
          ${WINDOWS_DEMO_DIR}/
  COMMAND mkinstall build --quiet --target windows --product-name "Образец"
          --product-version ${INSTALL_VERSION}.0 -o ${WINDOWS_DEMO}
          ${WINDOWS_DEMO_DIR}/demo-windows.rules.cfg.ini
  DEPENDS mkinstall ${WINDOWS_STUB} ${WINDOWS_DEMO_FILES} ${WINDOWS_DEMO_HELLO}
  COMMENT "Packing the Windows demo installer"
  VERBATIM)
add_custom_target(demo_windows ALL DEPENDS ${WINDOWS_DEMO})
