# A tree of its own, configured from one of the presets but in a folder
# named here, so that nothing is written into the checkout; built, and its
# tests run where asked. Each step's output is shown as it comes, and the
# first step that fails ends the script with an error.
#
#   cmake -DPRESET=NAME -DTREE=FOLDER -DSOURCE=CHECKOUT
#         [-DTARGET=TARGET] [-DRUN_TESTS=ON] [-DUNLESS_ENV=VARIABLE]
#         -P preset_tree.cmake
#
# TARGET builds that target alone instead of the default ones. RUN_TESTS
# runs the tree's tests after the build, failures with their output, and no
# tests at all is a failure too. UNLESS_ENV names an environment variable:
# when it names something already, nothing is done.
cmake_minimum_required(VERSION 3.25)

foreach(required PRESET TREE SOURCE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "preset_tree.cmake: -D${required}= is needed")
  endif()
endforeach()
if(DEFINED UNLESS_ENV AND NOT "$ENV{${UNLESS_ENV}}" STREQUAL "")
  message(STATUS "${UNLESS_ENV} is set: nothing to build")
  return()
endif()

# Presets are read from the folder cmake starts in.
execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -B ${TREE}
  WORKING_DIRECTORY ${SOURCE} COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED TARGET)
  set(target_options --target ${TARGET})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} ${target_options}
  COMMAND_ERROR_IS_FATAL ANY)
if(RUN_TESTS)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error
                          --test-dir ${TREE}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
