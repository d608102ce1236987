# The page, from the native tree: built with Emscripten in a nested tree,
# then tried in headless Chromium, in the engines of iPhones and Macs
# (WebKitGTK, under Xvfb) and of Firefox (driven through WebDriver BiDi),
# against this build's program in tmux; and its weight, speed and cost at
# rest.
include(${PROJECT_SOURCE_DIR}/cmake/python_with.cmake)
find_python_with(selenium_python python3-selenium selenium)
find_python_with(bidi_python "python3-selenium python3-websocket" selenium websocket)
add_tree_test(web_page web ${nested}/web)
set_tests_properties(web_page PROPERTIES FIXTURES_SETUP web_page TIMEOUT 300 LABELS web)
set(page ${nested}/web/prankshell.html)

add_test(NAME web
  COMMAND ${selenium_python} ${CMAKE_CURRENT_SOURCE_DIR}/web_test.py ${page} $<TARGET_FILE:prankshell>)
foreach(engine webkit firefox)
  add_test(NAME web_${engine}
    COMMAND ${bidi_python} ${CMAKE_CURRENT_SOURCE_DIR}/web_test.py ${page}
            $<TARGET_FILE:prankshell> --engine ${engine})
endforeach()
set_tests_properties(web web_webkit web_firefox PROPERTIES FIXTURES_REQUIRED web_page
  TIMEOUT 900 LABELS web)

add_test(NAME web_measure
  COMMAND ${selenium_python} ${PROJECT_SOURCE_DIR}/bench/web_measure.py ${page}
          $<TARGET_FILE:prankshell> --check)
# The page at rest in the other two engines.
foreach(engine webkit firefox)
  add_test(NAME web_measure_${engine}
    COMMAND ${bidi_python} ${PROJECT_SOURCE_DIR}/bench/web_measure.py ${page}
            $<TARGET_FILE:prankshell> --engine ${engine} --check)
endforeach()
set_tests_properties(web_measure web_measure_webkit web_measure_firefox PROPERTIES
  FIXTURES_REQUIRED web_page TIMEOUT 1800 LABELS bench)
