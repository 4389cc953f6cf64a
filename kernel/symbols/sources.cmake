target_sources(kiv_kernel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/post.cpp)
