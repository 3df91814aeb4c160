# Installation: the library, its header, kexla, a CMake package (find_package(kxeval)
# gives kxeval::kxeval) and a pkg-config file. Every file finds the others relative to
# itself, so an installed tree may be moved (or installed with --prefix).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kxeval)

set_target_properties(kxeval PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/kxeval.h)
install(TARGETS kxeval EXPORT kxevalTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# kexla finds the library beside it: bin/../lib.
file(RELATIVE_PATH KX_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(kexla PROPERTIES INSTALL_RPATH "$ORIGIN/${KX_BIN_TO_LIB}")
install(TARGETS kexla RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT kxevalTargets NAMESPACE kxeval:: DESTINATION ${KX_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kxevalConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/kxevalConfig.cmake
                              INSTALL_DESTINATION ${KX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kxevalConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kxevalConfig.cmake
              ${PROJECT_BINARY_DIR}/kxevalConfigVersion.cmake
        DESTINATION ${KX_CMAKE_DIR})

# pkg-config: the prefix is found from where the .pc file lies.
file(RELATIVE_PATH KX_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KX_PC_TO_PREFIX "${KX_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kxeval.pc.in ${PROJECT_BINARY_DIR}/kxeval.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kxeval.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})  # README.md links docs/

# The Python package, where Debian's interpreters look for the packages of a prefix
# (/usr/local/lib/python3/dist-packages); it finds the library relative to itself.
set(KX_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
    "Where cmake --install puts the kexla Python package, relative to the prefix")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/kexla DESTINATION ${KX_PYTHON_INSTALL_DIR}
        PATTERN __pycache__ EXCLUDE)
file(RELATIVE_PATH KX_PACKAGE_TO_LIB /${KX_PYTHON_INSTALL_DIR}/kexla /${CMAKE_INSTALL_LIBDIR})
file(WRITE ${PROJECT_BINARY_DIR}/kexla_installed.py
     "# Written by cmake --install: where the library lies, from the package.\n"
     "LIBRARY_DIR = \"${KX_PACKAGE_TO_LIB}\"\n")
install(FILES ${PROJECT_BINARY_DIR}/kexla_installed.py DESTINATION ${KX_PYTHON_INSTALL_DIR}/kexla
        RENAME _installed.py)
