# Runs the resource generator into a scratch folder and checks that every
# file it writes is byte for byte the one stored in res/.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${TOOL}" "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarvo_resgen failed: ${rc}")
endif()
foreach(f skin132.bmp tarvo.ico tarvo-48.png tarvo-64.png tarvo-128.png tarvo-256.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${f}" "${RES}/${f}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "res/${f} is not what tools/resgen draws; "
                        "run: cmake --build build --target regenerate-resources")
  endif()
endforeach()
