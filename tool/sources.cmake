# The tool's format code, conversions and jobs: the korvex_tool_core
# library, and the sanitized fuzz replay test that compiles them itself.
set(KORVEX_TOOL_CORE_SOURCES)
foreach(source
    command_line.cpp demo.cpp input_stream.cpp
    file_identity_posix.cpp framed_picture.cpp interrupts.cpp interrupts_posix.cpp
    module_filter.cpp module_info.cpp module_path_posix.cpp option_reader.cpp output_file.cpp output_file_posix.cpp
    output_stream.cpp pipe_buffer.cpp png_image.cpp progress.cpp run_tool.cpp sharpen_file.cpp sharpen_jobs.cpp
    standard_streams_posix.cpp tune_command.cpp tune_sheet.cpp y4m_format.cpp)
  list(APPEND KORVEX_TOOL_CORE_SOURCES ${CMAKE_SOURCE_DIR}/tool/${source})
endforeach()
