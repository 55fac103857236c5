# Embedding forms as resources.
#
# A form is kept in the repository in its text form; at build time the project's own tool
# (`kxform tocpp`) turns it into a C++ source that holds the binary form and registers it in the
# rtl resource table under the upper-case class name of the form's root ("TFORM1"), where
# rtl::InitInheritedComponent finds it. A syntax error in a form fails the build with the file,
# byte offset and line.
#
#   kx_add_form_resources(<target> <form.txt>...)
#       embeds the forms in <target> (an executable, or anything linked whole).
#   kx_add_form_resource_library(<name> <form.txt>...)
#       makes an OBJECT library <name> of the embedded forms, for linking into other targets.

function(kx_add_form_resource_library NAME)
  if(NOT ARGN)
    message(FATAL_ERROR "kx_add_form_resource_library(${NAME}): no form files given")
  endif()
  set(sources)
  # kxform writes into this folder; only some generators create output folders themselves.
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${NAME}")
  foreach(form IN LISTS ARGN)
    get_filename_component(abs "${form}" ABSOLUTE)
    get_filename_component(stem "${form}" NAME_WE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${NAME}/${stem}.form.cpp")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND kxform tocpp "${abs}" "${out}"
      DEPENDS kxform "${abs}"
      COMMENT "Embedding form ${form}"
      VERBATIM)
    list(APPEND sources "${out}")
  endforeach()
  # An object library: every registration object is linked, none is dropped as unreferenced.
  add_library(${NAME} OBJECT ${sources})
  target_link_libraries(${NAME} PUBLIC kxrtl)
endfunction()

function(kx_add_form_resources TARGET)
  kx_add_form_resource_library(${TARGET}_forms ${ARGN})
  target_link_libraries(${TARGET} PRIVATE ${TARGET}_forms)
endfunction()
