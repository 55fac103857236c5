# How the libraries are offered to users: each under an alias kx::<name>, with its headers reached
# as "<folder>/<Header>.h" and nothing else of the source tree on the include path, and installed
# with an exported target set that find_package(KXPins) loads.
include(GNUInstallDirs)

set(KX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kxpins)

# kx_library(TARGET NAME FOLDER): TARGET is offered as kx::NAME; its public headers are those of
# the source folder FOLDER. In the build tree the include directory is a folder of its own holding
# only a link to FOLDER, so that a user's "rtl/Component.h" resolves while tests/ or bench/ stay
# out of reach.
function(kx_library TARGET NAME FOLDER)
  add_library(kx::${NAME} ALIAS ${TARGET})
  set_target_properties(${TARGET} PROPERTIES EXPORT_NAME ${NAME})
  # The headers need C++20: every user compiles with it, whatever their project sets.
  target_compile_features(${TARGET} PUBLIC cxx_std_20)
  set(Root ${PROJECT_BINARY_DIR}/kx-include/${FOLDER})
  file(MAKE_DIRECTORY ${Root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${FOLDER} ${Root}/${FOLDER} SYMBOLIC COPY_ON_ERROR)
  target_include_directories(${TARGET} PUBLIC $<BUILD_INTERFACE:${Root}>
                                              $<INSTALL_INTERFACE:${KX_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${TARGET} EXPORT KXPinsTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${FOLDER}/ DESTINATION ${KX_INSTALL_INCLUDEDIR}/${FOLDER}
          FILES_MATCHING PATTERN "*.h")
endfunction()

# The package files: the exported targets, a config that finds what they link, and a version
# file (any later minor version of the same major one is compatible).
function(kx_install_package)
  include(CMakePackageConfigHelpers)
  set(Dir ${CMAKE_INSTALL_LIBDIR}/cmake/KXPins)
  install(EXPORT KXPinsTargets NAMESPACE kx:: DESTINATION ${Dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KXPinsConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/KXPinsConfig.cmake INSTALL_DESTINATION ${Dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/KXPinsConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/KXPinsConfig.cmake
                ${PROJECT_BINARY_DIR}/KXPinsConfigVersion.cmake DESTINATION ${Dir})
endfunction()
