# Warnings and sanitizers for the project's own targets.
function(brondalo_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(BRONDALO_SANITIZE)
    # GCC raises these falsely under the sanitizers' instrumentation.
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized -Wno-maybe-uninitialized
                                             -Wno-error=stringop-overflow -Wno-error=array-bounds)
  endif()
endfunction()

if(BRONDALO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BRONDALO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# One static library per folder of src/: every .cpp below the folder belongs
# to it but those listed after EXCLUDING; the other arguments are what it
# links.
function(brondalo_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDING")
  set(links ${arg_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(arg_EXCLUDING)
    list(REMOVE_ITEM sources ${arg_EXCLUDING})
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A folder not yet built passes its dependencies on.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${links})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  brondalo_compile_options(${name})
  target_link_libraries(${name} PUBLIC ${links})
endfunction()
