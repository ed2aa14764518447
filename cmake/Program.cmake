# The GUI program: one static library per folder (so tests can link them), and Lumaris.
set(LUMARIS_QT Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Xml)

add_source_module(lumaris_common     common     DEPS ${LUMARIS_QT}
                  DEFS LUMARIS_VERSION="${PROJECT_VERSION}")
add_source_module(lumaris_config     config     DEPS lumaris_common)
add_source_module(lumaris_gui        gui        DEPS lumaris_config lumaris_common)
set(_services_deps lumaris_config lumaris_common CURL::libcurl PkgConfig::TINYXML2 OpenSSL::Crypto)
if(TARGET Qt5::WebEngineWidgets)
  list(APPEND _services_deps Qt5::WebEngineWidgets)
endif()
add_source_module(lumaris_services   services   DEPS ${_services_deps})
# The views know the workflow only through views/PhotoActions.h; the controller drives them.
add_source_module(lumaris_views      views
                  DEPS lumaris_services lumaris_gui lumaris_config)
add_source_module(lumaris_workflow   controller
                  DEPS lumaris_views lumaris_services lumaris_gui lumaris_config Vexel TBB::tbb)
add_source_module(lumaris_app        app        DEPS lumaris_workflow lumaris_gui lumaris_services
                                                      lumaris_config lumaris_common
                  EXCLUDE "/app/main\\.cpp$")

foreach(t lumaris_common lumaris_config lumaris_gui lumaris_services lumaris_views lumaris_workflow lumaris_app)
  if(TARGET ${t}_obj)
    set_target_properties(${t}_obj PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
    # Views derive from their forms, so their users include the generated ui_*.h too.
    target_include_directories(${t} INTERFACE ${CMAKE_BINARY_DIR}/${t}_obj_autogen/include)
  endif()
endforeach()

add_executable(Lumaris ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_link_libraries(Lumaris PRIVATE lumaris_app Vexel)
set_target_properties(Lumaris PROPERTIES AUTOMOC ON AUTORCC ON)

# The example photo the empty page's "Open Example" opens: the public-domain portrait of
# astronaut Eileen Collins that Debian's python3-skimage ships (see README), as a JPEG.
set(LUMARIS_EXAMPLE_SOURCE /usr/lib/python3/dist-packages/skimage/data/astronaut.png
    CACHE FILEPATH "The picture the build ships as Skin/example.jpg")
find_program(LUMARIS_CONVERT convert)
if(EXISTS ${LUMARIS_EXAMPLE_SOURCE} AND LUMARIS_CONVERT)
  set(_example ${LUMARIS_PROGRAM_DIR}/Skin/example.jpg)
  add_custom_command(OUTPUT ${_example}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMARIS_PROGRAM_DIR}/Skin
    COMMAND ${LUMARIS_CONVERT} ${LUMARIS_EXAMPLE_SOURCE} -strip -quality 95 ${_example}
    DEPENDS ${LUMARIS_EXAMPLE_SOURCE}
    COMMENT "Copying the example photo"
    VERBATIM)
  add_custom_target(lumaris_example_photo ALL DEPENDS ${_example})
  add_dependencies(Lumaris lumaris_example_photo)
else()
  message(WARNING "No example photo: ${LUMARIS_EXAMPLE_SOURCE} or ImageMagick's convert is missing "
                  "(scripts/deps.sh installs python3-skimage and imagemagick)")
endif()
