# Writes the page as a C++ string: cmake -DSOURCE=index.html -DOUTPUT=page.cpp -P embed.cmake
file(READ "${SOURCE}" PAGE)
string(FIND "${PAGE}" ")hsibench-page\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the text that ends the embedded string")
endif()
file(WRITE "${OUTPUT}.new" "// Generated from page/index.html by page/embed.cmake.\n#include \"page.h\"\n\nconst char* const PageHtml = R\"hsibench-page(${PAGE})hsibench-page\";\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
