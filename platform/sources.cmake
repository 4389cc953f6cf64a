target_sources(kiv_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/hostclock.cpp)
