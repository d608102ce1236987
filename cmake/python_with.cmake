# Finds a python3 that can import the given modules, and sets var to it.
# Debian's python3-* modules belong to /usr/bin/python3, which may not be
# the first python3 on PATH, so that one is asked first.
function(find_python_with var package_hint)
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE} python3)
    find_program(found NAMES ${candidate} NO_CACHE)
    if(found)
      list(JOIN ARGN ", " modules)
      execute_process(COMMAND ${found} -c "import ${modules}"
        RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
      if(NOT missing)
        set(${var} ${found} PARENT_SCOPE)
        return()
      endif()
    endif()
    unset(found)
  endforeach()
  message(FATAL_ERROR "no python3 that has ${ARGN} (Debian's ${package_hint})")
endfunction()
