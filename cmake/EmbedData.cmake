# Built-in data files under data/ become C++ byte arrays at build time. Each
# file data/<dir>/<name> is reachable through tessora::embedded_data("<dir>/<name>").
function(tessora_embed_data target)
  file(GLOB_RECURSE data_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/data/*)
  list(FILTER data_files EXCLUDE REGEX "(^|/)(README|LICENSE|SOURCES)[^/]*$")
  set(out ${PROJECT_BINARY_DIR}/generated/embedded_data.cpp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/embed_data.py)
  set(inputs)
  foreach(f ${data_files})
    list(APPEND inputs ${PROJECT_SOURCE_DIR}/data/${f})
  endforeach()
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${script} ${PROJECT_SOURCE_DIR}/data ${out} ${data_files}
    DEPENDS ${script} ${inputs}
    COMMENT "Embedding built-in data"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # The generated source pulls the files in with .incbin, which the compiler's
  # dependency scan does not see: a changed data file must recompile it.
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${inputs}")
endfunction()
