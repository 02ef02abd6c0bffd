# Each code folder is one static library made of every .cpp in it except
# main.cpp; a main.cpp, when present, becomes the folder's program.  Modules
# are added by dropping a header and a source into the folder: no list to edit.
function(suite_folder_library NAME)
  cmake_parse_arguments(ARG "" "PROGRAM" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_empty.cpp)
    file(WRITE ${stub} "// this folder has no modules yet\n")
    set(sources ${stub})
  endif()
  add_library(${NAME} STATIC ${sources})
  # A name that hides another is a bug waiting in the programs' own code;
  # the tests are spared, where gtest's macros shadow by design.
  target_compile_options(${NAME} PRIVATE -Wshadow)
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${NAME} PUBLIC SUITE_DATA_DIR="${SUITE_DATA_DIR}"
                             SUITE_VERSION="${PROJECT_VERSION}")
  if(ARG_LINKS)
    target_link_libraries(${NAME} PUBLIC ${ARG_LINKS})
  endif()
  if(ARG_PROGRAM AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_executable(${ARG_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${NAME})
    target_compile_options(${ARG_PROGRAM} PRIVATE -Wshadow)
    set_target_properties(${ARG_PROGRAM} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    install(TARGETS ${ARG_PROGRAM} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
