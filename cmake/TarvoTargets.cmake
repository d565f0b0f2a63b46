# How every library and program of the build is declared, so that each sees
# the headers of what it links and nothing else.
#
# Sources keep naming headers from the repository's root ("platform/afx/CWnd.h"),
# but the root itself is nobody's include directory. Instead each target gets
# an include root of its own under the build tree, inc/<target>/, holding one
# symbolic link per folder it publishes (inc/tarvo_afx/platform/afx -> the
# source folder platform/afx). A library uses its root itself and hands it to
# whatever links it; a dependency named in DEPS stays private, so its headers
# reach no further. An include across an edge that is not declared then fails
# to compile, naming the header; tools/check-layering.sh remains the second
# line of defence, for the direction of the edges themselves.

# Product code is held to narrowing- and cast-clean C++, and reports failures
# through return values: it is built without exceptions, so that a library
# call that still throws (an allocation failure) ends the program at once
# rather than unwinding through code written without them. Test-only code
# is not held to these: gtest's and benchmark's macros trip them and gtest
# uses exceptions.
add_library(tarvo_strict INTERFACE)
target_compile_options(tarvo_strict INTERFACE -Wconversion -Wsign-conversion -Wold-style-cast
                                              -Woverloaded-virtual -fno-exceptions)

# tarvo_include_folders(<target> <PRIVATE|PUBLIC|INTERFACE> <folder>...)
# Links each folder (relative to the repository's root) into the target's own
# include root and adds that root to the target with the given scope.
function(tarvo_include_folders target scope)
  set(root ${CMAKE_BINARY_DIR}/inc/${target})
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "${target}: no folder ${folder} to publish")
    endif()
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    # The link alone is replaced (never what it points to), so that a moved
    # source tree is followed on the next configure.
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The folder of the CMakeLists.txt being read, relative to the repository.
function(_tarvo_current_folder out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# tarvo_add_library(<name> [STATIC|SHARED|MODULE|INTERFACE] SOURCES <files...>
#                   [PUBLIC_DEPS <targets...>] [DEPS <targets...>]
#                   [FOLDERS <folders...>] [NOT_STRICT])
# A library (STATIC unless told) publishing the headers of FOLDERS (default:
# its own folder). PUBLIC_DEPS are the libraries its headers include, handed
# on to whatever links it; DEPS the ones only its sources use. NOT_STRICT is
# for test-only code.
function(tarvo_add_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;MODULE;INTERFACE;NOT_STRICT" ""
                        "SOURCES;PUBLIC_DEPS;DEPS;FOLDERS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvo_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_FOLDERS)
    _tarvo_current_folder(ARG_FOLDERS)
  endif()
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    tarvo_include_folders(${name} INTERFACE ${ARG_FOLDERS})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
    return()
  endif()
  set(kind STATIC)
  foreach(k SHARED MODULE)
    if(ARG_${k})
      set(kind ${k})
    endif()
  endforeach()
  add_library(${name} ${kind} ${ARG_SOURCES})
  tarvo_include_folders(${name} PUBLIC ${ARG_FOLDERS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  if(NOT ARG_NOT_STRICT)
    target_link_libraries(${name} PRIVATE tarvo_strict)
  endif()
endfunction()

# tarvo_add_program(<name> SOURCES <files...> [DEPS <targets...>]
#                   [FOLDERS <folders...>] [NOT_STRICT])
# A program whose sources see the headers of FOLDERS (default: its own
# folder) and of what it links.
function(tarvo_add_program name)
  cmake_parse_arguments(ARG "NOT_STRICT" "" "SOURCES;DEPS;FOLDERS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvo_add_program(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_FOLDERS)
    _tarvo_current_folder(ARG_FOLDERS)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tarvo_include_folders(${name} PRIVATE ${ARG_FOLDERS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(NOT ARG_NOT_STRICT)
    target_link_libraries(${name} PRIVATE tarvo_strict)
  endif()
endfunction()
