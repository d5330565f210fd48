# The tool's format code, conversions and jobs: the korvex_tool_core
# library, and the sanitized fuzz replay test that compiles them itself.
set(KORVEX_TOOL_CORE_SOURCES)
foreach(source
    batch.cpp command_line.cpp content_digest.cpp demo.cpp descriptors_${KORVEX_SYSTEM}.cpp input_stream.cpp
    file_identity_${KORVEX_SYSTEM}.cpp finished_output.cpp frame_range.cpp framed_picture.cpp interrupts.cpp interrupts_${KORVEX_SYSTEM}.cpp
    module_filter.cpp module_info.cpp module_path_${KORVEX_SYSTEM}.cpp option_reader.cpp output_file.cpp
    make_folder_${KORVEX_SYSTEM}.cpp output_file_${KORVEX_SYSTEM}.cpp output_record.cpp output_stream.cpp path_kind_${KORVEX_SYSTEM}.cpp path_names_${KORVEX_SYSTEM}.cpp pipe_buffer.cpp png_image.cpp progress.cpp run_tool.cpp
    sharpen_file.cpp sharpen_jobs.cpp standard_streams_${KORVEX_SYSTEM}.cpp tune_command.cpp tune_sheet.cpp
    usage_terms_${KORVEX_SYSTEM}.cpp y4m_format.cpp)
  list(APPEND KORVEX_TOOL_CORE_SOURCES ${CMAKE_SOURCE_DIR}/tool/${source})
endforeach()
