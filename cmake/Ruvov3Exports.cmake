# What libruvov3.so exports: every function with external linkage that the engine's own subsystems define (the six C
# entries, the stb layer and the rest), listed by name in a committed version script. Everything else stays inside:
# standard-library and other template instances, inline functions, vtables and type information, data, and the
# layers named EXCLUDE (the bundled solver stands in for a library and the platform layer for the platform's own, so
# a camera process must see theirs, not ours). Those layers are also compiled with hidden visibility.
#
# ruvov3_export_only_listed(<shared target> <version script> EXCLUDE <subsystems...>)
# Links the target with the version script and adds
#   ruvov3_exports  target that rewrites the version script from the subsystems' objects:
#                   cmake --build <build folder> --target ruvov3_exports
# and sets RUVOV3_EXPORT_CHECK_ARGS in the caller's scope: the arguments of Ruvov3ExportList.cmake that compare the
# version script with the objects and with the built library's dynamic symbol table (the test of tests/cmake).
function(ruvov3_export_only_listed target map)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  get_property(subsystems GLOBAL PROPERTY RUVOV3_SUBSYSTEMS)
  set(objects)
  set(exported)
  foreach(name IN LISTS subsystems)
    get_target_property(type ${name} TYPE)
    if(NOT type STREQUAL "OBJECT_LIBRARY")
      continue()  # e.g. the solver when an installed OSQP serves it
    endif()
    if(name IN_LIST A_EXCLUDE)
      target_compile_options(${name} PRIVATE -fvisibility=hidden)
    else()
      list(APPEND objects "$<TARGET_OBJECTS:${name}>")
      list(APPEND exported ${name})
    endif()
  endforeach()
  set(objectsFile ${CMAKE_BINARY_DIR}/ruvov3_exported_objects.txt)
  file(GENERATE OUTPUT ${objectsFile} CONTENT "$<JOIN:${objects},\n>\n")

  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})

  find_program(RUVOV3_CXXFILT NAMES c++filt llvm-cxxfilt)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Ruvov3ExportList.cmake)
  set(regenerate "cmake --build ${CMAKE_BINARY_DIR} --target ruvov3_exports")
  set(common -DNM=${CMAKE_NM} -DCXXFILT=${RUVOV3_CXXFILT} -DOBJECTS_FILE=${objectsFile} -DMAP=${map})
  add_custom_target(ruvov3_exports
                    COMMAND ${CMAKE_COMMAND} -DMODE=write ${common} -P ${script}
                    COMMENT "Writing the export list ${map}" VERBATIM)
  add_dependencies(ruvov3_exports ${exported})
  set(RUVOV3_EXPORT_CHECK_ARGS -DMODE=check ${common} -DLIBRARY=$<TARGET_FILE:${target}>
                               "-DREGENERATE=${regenerate}" -P ${script} PARENT_SCOPE)
endfunction()
