# The conversions between a picture's samples and the module's luma: the
# korvex_picture library, and the sanitized fuzz replay test that compiles
# them itself.
set(KORVEX_PICTURE_SOURCES ${CMAKE_SOURCE_DIR}/picture/luma_transfer.cpp)
