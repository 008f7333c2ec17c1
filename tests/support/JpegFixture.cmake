# pictile_jpeg_fixture: the JPEG writer of the tests' fixtures, the fuzz seeds and the benchmarks' pictures.
# Included by tests/support and by bench/, which is built without the tests too; the first one defines it.
if(NOT TARGET pictile_jpeg_fixture)
  add_library(pictile_jpeg_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/JpegFixture.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/JpegFixture.h)
  target_link_libraries(pictile_jpeg_fixture PUBLIC Qt6::Gui JPEG::JPEG)
  target_include_directories(pictile_jpeg_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  set_target_properties(pictile_jpeg_fixture PROPERTIES AUTOMOC OFF)
endif()
