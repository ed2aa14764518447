# Every program and library the build makes carries its version in an ELF note
# (.note.lumaris.version, owner "Lumaris", the version as "a.b.c.d"), the counterpart of a
# version resource: fileVersion reads it from the file at a path.
set(_tweak ${PROJECT_VERSION_TWEAK})
if("${_tweak}" STREQUAL "")
  set(_tweak 0)
endif()
set(_patch ${PROJECT_VERSION_PATCH})
if("${_patch}" STREQUAL "")
  set(_patch 0)
endif()
set(LUMARIS_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${_patch}.${_tweak}")
set(LUMARIS_VERSION_NOTE ${CMAKE_BINARY_DIR}/generated/VersionNote.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp.in ${LUMARIS_VERSION_NOTE} @ONLY)

# Adds the note to every executable and shared library defined in `dir` and below it.
function(lumaris_stamp_versions dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_sources(${t} PRIVATE ${LUMARIS_VERSION_NOTE})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    lumaris_stamp_versions(${d})
  endforeach()
endfunction()
